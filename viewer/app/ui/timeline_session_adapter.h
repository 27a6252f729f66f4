#pragma once
// The timelines window's view of the application: the session's capture,
// the data-file commands, the settings, the kernel facts and the event
// detail texts.

#include <memory>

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
    uint32_t KernelVersion() override;
    bool ClockFromTickCount() override;
    bool HandleTableEmpty() override;
    bool HasTaskTable() override;
    uint32_t StackUsed(const EVENT_LIST_TYPE& line) override;
    void StopStackScan() override;
    StackFigureSource* StackSource() override;
    void BeginStackPaint() override;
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
    const void* textFor_ = nullptr;  // the error table the texts were made with
};

}  // namespace kvo
