#pragma once
// A TimelineSession over a capture read from a file or built by hand, with
// settings in a fresh temporary data folder and messages recorded.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/cancelled_exporter.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/timeline_session.h"
#include "viewer/timeline/usage_views.h"

namespace kvo {
class CSplitWindowFrame;
}  // namespace kvo

namespace kvo::test {

class FakeTimelineSession : public TimelineSession {
  public:
    FakeTimelineSession();
    ~FakeTimelineSession() override;

    // Reads a captured data file; false when it did not read.
    bool Load(const std::string& path);

    EventTrace& Trace() override { return *trace_; }
    void EnsureCaptureLoaded() override {}
    void UpdateTables() override { ++tableUpdates; }
    std::string DataFilePath() override { return trace_->currentDataFile(); }
    bool LoadDataFile(int which) override;
    bool HasDataFile(int which) override { return which < 0 ? hasPrevious : hasNext; }
    ConfigSettings& Configs() override { return configs; }
    void SaveConfigs() override { ++configWrites; }
    std::string SettingsPath() override;
    Notifier& GetNotifier() override { return notifier; }
    CaptureExporter& Exporter() override { return exporter; }
    uint32_t KernelVersion() override {
        return kernelVersionShown != 0 ? kernelVersionShown : trace_->kernelVersion();
    }
    bool ClockFromTickCount() override { return tickClock; }
    bool HandleTableEmpty() override { return handleTableEmpty; }
    bool HasTaskTable() override { return taskTable; }
    uint32_t StackUsed(const EVENT_LIST_TYPE&) override { return 0; }
    void StopStackScan() override { ++stackStops; }
    StackFigureSource* StackSource() override { return stackSource; }
    void BeginStackPaint() override { ++stackPaints; }
    ProfileTable* ProfileCounters() override { return &trace_->LiveProfile(); }
    ProfileLineFacts ProfileFacts() override;
    ErrorBufferInfo ErrorBuffer() override { return errors; }
    std::vector<std::string> EventDetail(int32_t recordIndex, const EVENT_LIST_TYPE& line) override;
    void ShowOptions() override { ++optionsShown; }
    void ShowHelp() override { ++helpShown; }
    void ClearDataLoaded() override { ++dataCleared; }
    void Reopen(int loadMode) override { reopened.push_back(loadMode); }
    void WindowCreated(int kind) override { created.push_back(kind); }
    void WindowClosed() override { ++closed; }

    RecordingNotifier notifier;
    CancelledExporter exporter;
    ConfigSettings configs;
    ErrorBufferInfo errors;
    bool hasPrevious = false;
    bool hasNext = false;
    bool tickClock = false;
    bool handleTableEmpty = false;
    bool taskTable = true;
    uint32_t kernelVersionShown = 0;  // 0: the capture's
    StackFigureSource* stackSource = nullptr;
    int stackPaints = 0;
    int tableUpdates = 0;
    int configWrites = 0;
    int stackStops = 0;
    int optionsShown = 0;
    int helpShown = 0;
    int dataCleared = 0;
    int closed = 0;
    std::vector<int> reopened;
    std::vector<int> created;
    std::vector<int> loads;

  private:
    std::filesystem::path home_;
    std::string oldHome_;
    bool hadHome_ = false;
    std::unique_ptr<EventTrace> trace_;
    std::unique_ptr<CaptureTextSources> sources_;
    std::unique_ptr<EventText> text_;
};

// Fixed figures for the stack display: every task 300 of 1000 bytes, the
// system stack 100 of 400, no LSR stacks.
class FixedStacks : public StackFigureSource {
  public:
    std::optional<TaskStackFigures> TaskFigures(uint32_t) override {
        TaskStackFigures t;
        t.stack = StackFigures{300, 1000, true};
        return t;
    }
    std::optional<StackFigures> LsrFigures(uint32_t) override { return std::nullopt; }
    StackFigures SystemStackFigures() override { return StackFigures{100, 400, true}; }
};

// The demo capture of the source tree.
std::string DemoCapturePath();

// An error buffer that has wrapped, for the error window.
ErrorBufferInfo SampleErrorBuffer();

// Zooms in three steps and scrolls to the middle, so the view can move both
// ways; false when the horizontal bar does not show.
bool ZoomInToTheMiddle(CSplitWindowFrame& frame);

}  // namespace kvo::test
