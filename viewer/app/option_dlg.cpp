/*
 * Works out which event check boxes a kernel version's options dialog shows, reads typed font
 * sizes, and keeps the dialog's state in OptionDlgModel. The model works on the context's settings
 * and mask, or on AppSettings().configs and EventBufEnable() where the context leaves those
 * pointers null. Initialise must run first: it loads the mask from the kvo_evben record, decides
 * whether the switches are enabled and sets the remembered mask. SwitchClicked then changes the
 * mask, writes it to the target and the record, and posts to the live window only when the mask
 * differs from the remembered one. Window action, guide lines and font size go into the settings
 * and are passed on to the effects object when one is given.
 */
#include "viewer/app/option_dlg.h"

#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/message_registry.h"
#include "viewer/platform/window_bus.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"

namespace kvo {

// KernelRelease compares the version with release 4.1.0: at or above it gives the newer layout,
// below it the older one.
OptionLayout OptionLayoutFor(uint32_t kernelVersion) {
    return KernelRelease{kernelVersion} >= release::k4_1_0 ? OptionLayout::kNewer
                                                           : OptionLayout::kOlder;
}

int OptionDialogResource(OptionLayout layout) {
    return layout == OptionLayout::kNewer ? 178 : 109;
}

bool InLayout(const EventSwitch& eventSwitch, OptionLayout layout) {
    return layout == OptionLayout::kNewer ? eventSwitch.newer : eventSwitch.older;
}

// Keeps the order of kEventSwitches: the older layout gets the six bits 0x01 to 0x20, the newer
// one five of them (not 0x02) plus the eight SSR group bits.
std::vector<EventSwitch> LayoutSwitches(OptionLayout layout) {
    std::vector<EventSwitch> switches;
    for (const EventSwitch& s : kEventSwitches) {
        if (InLayout(s, layout))
            switches.push_back(s);
    }
    return switches;
}

// ORs the bits of the layout's switches: the older layout gives 0x3F, the newer 0x3D | 0xFF0000 =
// 0xFF003D.
uint32_t LayoutMask(OptionLayout layout) {
    uint32_t bits = 0;
    for (const EventSwitch& s : kEventSwitches) {
        if (InLayout(s, layout))
            bits |= s.bit;
    }
    return bits;
}

// Only the first two characters count: "12pt" gives 12, "123" gives 12, "-5" gives -5, "x9" gives
// 0 and "+" gives 0.
int32_t FontSizeFromText(std::string_view text) {
    // Like a C conversion of the two-character prefix: an optional sign,
    // then digits; anything else ends the number.
    const std::string_view head = text.substr(0, 2);
    size_t i = 0;
    bool negative = false;
    if (i < head.size() && (head[i] == '-' || head[i] == '+')) {
        negative = head[i] == '-';
        ++i;
    }
    int32_t value = 0;
    for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i)
        value = value * 10 + (head[i] - '0');
    return negative ? -value : value;
}

// Builds the directive table from the given settings and rewrites only the configs section of the
// data folder's settings file.
void WriteConfigsToSettingsFile(ConfigSettings& configs) {
    std::vector<Directive> table = ConfigsDirectives(configs);
    WriteSection(SettingsFilePath(), table, kConfigsSection);
}

// A function-local static set to kDefaultEventBufEnable on the first call; every caller shares and
// changes it through the returned reference.
uint32_t& EventBufEnable() {
    static uint32_t mask = kDefaultEventBufEnable;
    return mask;
}

OptionDlgModel::OptionDlgModel(OptionLayout layout, OptionDlgContext context)
    : layout_(layout), context_(std::move(context)) {}

// A null configs pointer in the context falls back to AppSettings().configs, so without one the
// dialog edits the application's settings directly.
ConfigSettings& OptionDlgModel::configs() {
    return context_.configs ? *context_.configs : AppSettings().configs;
}

const ConfigSettings& OptionDlgModel::configs() const {
    return context_.configs ? *context_.configs : AppSettings().configs;
}

// Same fallback as configs(): the context's mask when given, otherwise the process-wide one.
uint32_t& OptionDlgModel::maskRef() {
    return context_.eventBufEnable ? *context_.eventBufEnable : EventBufEnable();
}

uint32_t OptionDlgModel::mask() const {
    return context_.eventBufEnable ? *context_.eventBufEnable : EventBufEnable();
}

// Only the exact value 1 reads as "Update after each run"; any other stored value reads as "Close
// on each run".
bool OptionDlgModel::updateAfterEachRun() const {
    return configs().windowAction == 1;
}

bool OptionDlgModel::horizontalGuideLines() const {
    return configs().displayHorizGuideLines == 1;
}

bool OptionDlgModel::verticalGuideLines() const {
    return configs().displayVertGuideLines == 1;
}

void OptionDlgModel::Initialise() {
    ConfigSettings& settings = configs();
    // The edit field starts with the stored size in decimal, e.g. 10 becomes "10".
    fontText_ = std::to_string(settings.clientFontSize);

    uint32_t& mask = maskRef();
    // With no record the mask becomes 0, which the next step treats as an unknown word.
    mask = context_.record ? context_.record->EventBufferEnable().value : 0;
    // 0: the symbol is missing or the target has not set the word yet.
    switchesEnabled_ = mask != 0;
    // An unknown word is replaced by kUnknownEventMask, so every box of both layouts shows checked
    // while they are disabled.
    if (!switchesEnabled_)
        mask = kUnknownEventMask;

    // Any stored value other than 1 is normalised to 0, so the setting holds only 0 or 1 from here
    // on.
    if (settings.windowAction != 1)
        settings.windowAction = 0;
    // The baseline that SwitchClicked compares against before posting a change.
    remembered_ = mask;
    note_ = switchesEnabled_ ? kNoteEnabled : kNoteDisabled;
}

bool OptionDlgModel::SwitchClicked(uint32_t bit, bool checked) {
    // Three refusals: boxes disabled, bit outside the layout, or more than one bit set. In the
    // newer layout 0x02 fails since 0xFF003D & 0x02 is 0; 0x05 passes the layout test but 0x05 &
    // 0x04 is 4; 0 fails the layout test.
    if (!switchesEnabled_ || (LayoutMask(layout_) & bit) == 0 || (bit & (bit - 1)) != 0)
        return false;
    uint32_t& mask = maskRef();
    if (checked)
        mask |= bit;
    else
        mask &= ~bit;
    // The target write is tried even when the mask did not change, e.g. checking a bit that was
    // already set.
    WriteTarget(mask);
    if (context_.record) {
        // A copy of the record is changed and stored back, so its address stays and only the value
        // changes.
        SymbolRecord symbol = context_.record->EventBufferEnable();
        symbol.value = mask;
        context_.record->SetEventBufferEnable(symbol);
    }
    // Re-checking a set bit leaves the mask equal to remembered_, so nothing is posted.
    if (mask != remembered_) {
        remembered_ = mask;
        PostChange(mask);
    }
    return true;
}

void OptionDlgModel::WriteTarget(uint32_t value) {
    // Needs a record to find the address, and a target with a port to write through; otherwise
    // only the in-memory mask changes.
    if (!context_.record || !context_.target || context_.target->Port() == nullptr)
        return;
    // An address of 0 means the symbol was not located, so no write is tried.
    const uint32_t address = context_.record->EventBufferEnable().address;
    if (address == 0)
        return;
    // A refused or failed write is not reported: the mask is still kept.
    context_.target->writeWord(address, value, 4);
}

// The message number is looked up by name on every call; a 0 result means no number, and nothing
// is posted. wParam carries the new mask, lParam kOptionChangeLParam (4).
void OptionDlgModel::PostChange(uint32_t value) {
    if (!context_.bus)
        return;
    const uint32_t message = RegisterWindowMessage(kOptionChangeMessageName);
    if (message == 0)
        return;
    context_.bus->PostToTitle(kLiveWindowTitle, BusMessage{message, value, kOptionChangeLParam});
}

void OptionDlgModel::ChooseWindowAction(int32_t action) {
    // Any action other than 1 is stored as 0, e.g. 2 becomes 0; the settings are then written at
    // once, through the effects object when there is one.
    configs().windowAction = action == 1 ? 1 : 0;
    if (context_.effects)
        context_.effects->WriteConfigs();
    else
        WriteConfigsToSettingsFile(configs());
}

void OptionDlgModel::SetHorizontalGuideLines(bool on) {
    // Stored as 0 or 1 but not written to the settings file here; only the effects object is told.
    configs().displayHorizGuideLines = on ? 1 : 0;
    if (context_.effects)
        context_.effects->GuideLinesChanged();
}

void OptionDlgModel::SetVerticalGuideLines(bool on) {
    configs().displayVertGuideLines = on ? 1 : 0;
    if (context_.effects)
        context_.effects->GuideLinesChanged();
}

void OptionDlgModel::ChooseFontSize(int32_t size) {
    SetFontSize(size);
}

void OptionDlgModel::TypeFontSize(std::string_view text) {
    SetFontSize(FontSizeFromText(text));
}

// No range check here: a typed "0" or "-5" is stored as it is.
void OptionDlgModel::SetFontSize(int32_t size) {
    configs().clientFontSize = size;
    if (context_.effects)
        context_.effects->FontSizeChanged(size);
}

}  // namespace kvo
