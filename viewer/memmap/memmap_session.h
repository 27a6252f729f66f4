#pragma once
// What the memory map windows need from the application: the capture's
// kernel facts, the settings they keep, the live target and the data-file
// commands. The application implements it over its session objects.

#include <cstdint>
#include <string>

#include "viewer/memmap/memmap_view.h"

namespace kvo {

class TargetAccess;
class Clipboard;

class MemMapSession {
  public:
    virtual ~MemMapSession() = default;

    // Kernel version, memory-map option word and the current task's name.
    virtual MemMapEnvironment Environment() = 0;
    // The memory-map state flag of the kernel configuration record.
    virtual uint32_t MemoryMapState() = 0;
    virtual void SetMemoryMapState(uint32_t value) = 0;
    virtual bool MpuPresent() = 0;
    // Target byte order: the option flag 0x40 of the captured data.
    virtual bool TargetBigEndian() = 0;

    // Settings: MpuButtonIsEnabled, memMapUnknownAreaLength, dataButtonEnabled.
    virtual bool MpuSetting() = 0;
    virtual void SetMpuSetting(bool on) = 0;
    virtual int32_t UnknownAreaLength() = 0;
    // Stores the length and writes the [CONFIGS] settings.
    virtual void SetUnknownAreaLength(int32_t length) = 0;
    virtual void SetDetailShownSetting(bool shown) = 0;

    // The live target, or null without one.
    virtual TargetAccess* Target() = 0;
    virtual Clipboard* GetClipboard() = 0;

    // Data-file commands: 0 open another, -1 previous, +1 next. The capture
    // is reloaded and the model rebuilt before this returns.
    virtual void LoadDataFile(int which) = 0;
    virtual std::string DataFilePath() = 0;
    // Rebuilds the capture's derived tables, the memory map model among them.
    virtual void UpdateTables() = 0;
    // A message box.
    virtual void ShowMessage(const std::string& text) = 0;
    virtual void ShowOptions() = 0;
    virtual void ShowHelp() = 0;
    // The window closed: save its placement, announce it to the live window.
    virtual void WindowClosed() = 0;
};

}  // namespace kvo
