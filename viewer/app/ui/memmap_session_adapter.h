#pragma once
// The memory map window's view of the application: the capture's kernel
// facts, the settings it keeps, the live target and the data-file commands.

#include "viewer/memmap/memmap_session.h"

namespace kvo {

class ChronoscopeApp;

class MemMapSessionAdapter : public MemMapSession {
  public:
    explicit MemMapSessionAdapter(ChronoscopeApp& app) : app_(app) {}

    MemMapEnvironment Environment() override;
    uint32_t MemoryMapState() override;
    void SetMemoryMapState(uint32_t value) override;
    bool MpuPresent() override;
    bool TargetBigEndian() override;
    bool MpuSetting() override;
    void SetMpuSetting(bool on) override;
    int32_t UnknownAreaLength() override;
    void SetUnknownAreaLength(int32_t length) override;
    void SetDetailShownSetting(bool shown) override;
    TargetAccess* Target() override;
    Clipboard* GetClipboard() override;
    void LoadDataFile(int which) override;
    std::string DataFilePath() override;
    void UpdateTables() override;
    void ShowMessage(const std::string& text) override;
    void ShowOptions() override;
    void ShowHelp() override;
    void WindowClosed() override;

  private:
    ChronoscopeApp& app_;
};

}  // namespace kvo
