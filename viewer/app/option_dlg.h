#pragma once
// The logic of the options dialogs: which event switches each layout shows,
// how the dialog starts, and what each control does to the settings, the
// event logging mask and the target. The Qt dialogs (ui/option_dlg.h) only
// forward their controls here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/settings/viewer_settings.h"

namespace kvo {

class KernelConfigRecord;
class TargetAccess;
class WindowBus;

// The options window kind and its title text (used when it looks for itself).
inline constexpr int kOptionsWindowKind = 3;
inline constexpr char kOptionsDialogCaption[] = "Tracelens Options";
inline constexpr char kOptionChangeMessageName[] =
    "UWM_RUD_OPTION_CHG-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";
inline constexpr char kLiveWindowTitle[] = "Tracelens Live";
inline constexpr int64_t kOptionChangeLParam = 4;

// The mask the viewer assumes before the target has been read.
inline constexpr uint32_t kDefaultEventBufEnable = 0xFF003F;
// The process-wide event logging mask as last known (not kept in the
// settings file): the kernel start-up copies the target's kvo_evben value
// into it, the options dialogs change it.
uint32_t& EventBufEnable();

// Every switch of both layouts: shown checked while the word is unknown.
inline constexpr uint32_t kUnknownEventMask = 0xFFFFFF;
inline constexpr uint32_t kEventWriteTimeoutMs = 200;

inline constexpr char kNoteEnabled[] =
    "For persistence between debug sessions set kvo_evben in the target code.";
inline constexpr char kNoteDisabled[] = "Run past ainit() to enable checkboxes";

// Kernels below 4.1.0 log service calls with one bit, later ones per group.
enum class OptionLayout { kOlder, kNewer };

OptionLayout OptionLayoutFor(uint32_t kernelVersion);
// Dialog resource number of the layout (109 older, 178 newer).
int OptionDialogResource(OptionLayout layout);

// One event check box.
struct EventSwitch {
    uint32_t bit;
    int control;
    const char* text;
    bool older;  // shown in the older layout
    bool newer;  // shown in the newer layout
};

// In the order the dialog lists them (the fourth and fifth SSR group boxes
// carry the control numbers 1055 and 1054).
inline constexpr std::array<EventSwitch, 14> kEventSwitches = {{
    {0x01, 1030, "Log Task Events", true, true},
    {0x02, 1031, "Log SSR Calls", true, false},
    {0x04, 1032, "Log LSR Events", true, true},
    {0x08, 1033, "Log ISR Events", true, true},
    {0x10, 1034, "Log Errors", true, true},
    {0x20, 1035, "Log User Events", true, true},
    {0x10000, 1051, "Log SSR1 Calls", false, true},
    {0x20000, 1052, "Log SSR2 Calls", false, true},
    {0x40000, 1053, "Log SSR3 Calls", false, true},
    {0x80000, 1055, "Log SSR4 Calls", false, true},
    {0x100000, 1054, "Log SSR5 Calls", false, true},
    {0x200000, 1056, "Log SSR6 Calls", false, true},
    {0x400000, 1057, "Log SSR7 Calls", false, true},
    {0x800000, 1058, "Log SSR8 Calls", false, true},
}};

bool InLayout(const EventSwitch& eventSwitch, OptionLayout layout);
// The switches of a layout, in dialog order.
std::vector<EventSwitch> LayoutSwitches(OptionLayout layout);
// The bits a layout can change; the dialog leaves every other bit alone.
uint32_t LayoutMask(OptionLayout layout);

// Other control numbers.
inline constexpr int kFontSizeControl = 1024;
inline constexpr int kNoteControl = 1200;
inline constexpr int kWindowActionGroup = 1039;
inline constexpr int kUpdateAfterRunControl = 1040;
inline constexpr int kCloseOnRunControl = 1041;
inline constexpr int kGuidelinesGroup = 1042;
inline constexpr int kHorizontalGuidelinesControl = 1043;
inline constexpr int kVerticalGuidelinesControl = 1044;
inline constexpr int kFirstFontSizeEntry = 2;
inline constexpr int kLastFontSizeEntry = 16;

// A typed font size: the number formed by the first two characters of the
// field, 0 when they do not start with one. The graph pane keeps its own
// limits (2 to 30).
int32_t FontSizeFromText(std::string_view text);

// Where the dialog's changes take effect beyond the values themselves.
class OptionDlgEffects {
  public:
    virtual ~OptionDlgEffects() = default;
    // Writes the [CONFIGS] section.
    virtual void WriteConfigs() = 0;
    // The graph pane takes a new font size at once.
    virtual void FontSizeChanged(int32_t size) = 0;
    // The timeline repaints for new guide lines.
    virtual void GuideLinesChanged() = 0;
};

// Writes the [CONFIGS] section to the settings file of the data folder.
void WriteConfigsToSettingsFile(ConfigSettings& configs);

// What the dialog works on. The pointers must outlive the dialog. Left null,
// the settings are AppSettings().configs and the mask EventBufEnable(); a
// missing record, target or bus stands for no kvo_evben symbol, no channel
// and no live window.
struct OptionDlgContext {
    ConfigSettings* configs = nullptr;     // [CONFIGS] values
    uint32_t* eventBufEnable = nullptr;    // the process-wide event logging mask
    KernelConfigRecord* record = nullptr;  // holds the kvo_evben symbol record
    TargetAccess* target = nullptr;        // null, or without a port: nothing is written
    const WindowBus* bus = nullptr;        // null: the live window is never told
    // Null: [CONFIGS] goes to the settings file of the data folder and no
    // window is told of a new font size or new guide lines.
    OptionDlgEffects* effects = nullptr;
};

class OptionDlgModel {
  public:
    OptionDlgModel(OptionLayout layout, OptionDlgContext context);

    // Fills the controls' state from the settings and the kvo_evben record.
    void Initialise();

    OptionLayout layout() const { return layout_; }
    const std::string& fontText() const { return fontText_; }
    int32_t fontSize() const { return configs().clientFontSize; }
    uint32_t mask() const;
    bool switchesEnabled() const { return switchesEnabled_; }
    bool IsChecked(uint32_t bit) const { return (mask() & bit) != 0; }
    bool updateAfterEachRun() const;
    bool horizontalGuideLines() const;
    bool verticalGuideLines() const;
    const std::string& note() const { return note_; }
    uint32_t rememberedMask() const { return remembered_; }

    // An event box was clicked and is now `checked`. False (nothing done)
    // for a bit the layout does not show or while the boxes are disabled.
    bool SwitchClicked(uint32_t bit, bool checked);
    // 1: "Update after each run", 0: "Close on each run"; writes [CONFIGS].
    void ChooseWindowAction(int32_t action);
    void SetHorizontalGuideLines(bool on);
    void SetVerticalGuideLines(bool on);
    // An entry of the list was chosen / the edit field was typed in.
    void ChooseFontSize(int32_t size);
    void TypeFontSize(std::string_view text);

  private:
    void SetFontSize(int32_t size);
    void WriteTarget(uint32_t value);
    void PostChange(uint32_t value);

    OptionLayout layout_;
    OptionDlgContext context_;
    ConfigSettings& configs();
    const ConfigSettings& configs() const;
    uint32_t& maskRef();

    uint32_t remembered_ = 0;
    bool switchesEnabled_ = false;
    std::string fontText_;
    std::string note_;
};

}  // namespace kvo
