#pragma once
// The timelines window's view of the application: the session's capture,
// the data-file commands, the settings, the kernel facts and the event
// detail texts.

#include <memory>
#include <string>

#include "viewer/timeline/timeline_session.h"

namespace kvo {

class ChronoscopeApp;
class EventText;
class SessionStackFigures;

class TimelineSessionAdapter : public TimelineSession {
  public:
    explicit TimelineSessionAdapter(ChronoscopeApp& app);
    ~TimelineSessionAdapter() override;

    EventTrace& Trace() override;
    void EnsureCaptureLoaded() override;
    void UpdateTables() override;
    std::string DataFilePath() override;
    bool LoadDataFile(int which) override;
    bool HasDataFile(int which) override;
    ConfigSettings& Configs() override;
    void SaveConfigs() override;
    std::string SettingsPath() override;
    Notifier& GetNotifier() override;
    CaptureExporter& Exporter() override;
    uint32_t KernelVersion() override;
    bool ClockFromTickCount() override;
    bool HandleTableEmpty() override;
    bool HasTaskTable() override;
    uint32_t StackUsed(const EVENT_LIST_TYPE& line) override;
    void StopStackScan() override;
    StackFigureSource* StackSource() override;
    void BeginStackPaint() override;
    void ShowStackNotices() override;
    ProfileTable* ProfileCounters() override;
    ProfileLineFacts ProfileFacts() override;
    ErrorBufferInfo ErrorBuffer() override;
    std::vector<std::string> EventDetail(int32_t recordIndex, const EVENT_LIST_TYPE& line) override;
    void ShowOptions() override;
    void ShowHelp() override;
    void ClearDataLoaded() override;
    void Reopen(int loadMode) override;
    void WindowCreated(int windowKind) override;
    void WindowClosed() override;

  private:
    ChronoscopeApp& app_;
    std::unique_ptr<EventText> text_;
    std::unique_ptr<SessionStackFigures> stacks_;
    // What the cached texts were made for; another capture or error table
    // makes them again.
    struct TextSource {
        const void* errors = nullptr;
        uint32_t kernelVersion = 0;
        std::string file;
        bool operator==(const TextSource&) const = default;
    };
    TextSource textFor_;
};

}  // namespace kvo
