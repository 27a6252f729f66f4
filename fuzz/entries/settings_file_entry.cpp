// Feeds the bytes to the settings file reader and writer as the content of
// the settings file, which the plug-in and users edit by hand.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/scratch_folder.h"
#include "viewer/settings/placement.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo::fuzz {

namespace {

constexpr char kEveryTypeSection[] = "[FUZZ]";

// One directive of every value type, so each parser sees the values.
struct EveryType {
    int8_t int8 = 0;
    uint8_t flag = 0;
    int16_t int16 = 0;
    int32_t longValue = 0;
    int32_t intValue = 0;
    uint16_t octal16 = 0;
    uint32_t octal32 = 0;
    uint16_t hex16 = 0;
    uint32_t hex32 = 0;
    float floatValue = 0;
    double doubleValue = 0;
    char charValue = 0;
    std::string text;
    std::string oneByteText;

    std::vector<Directive> Directives() {
        return {Directive::Int8("int8", int8),
                Directive::Flag("flag", flag),
                Directive::Int16("int16", int16),
                Directive::Long("long", longValue),
                Directive::Int("int", intValue),
                Directive::Octal16("octal16", octal16),
                Directive::Octal32("octal32", octal32),
                Directive::Hex16("hex16", hex16),
                Directive::Hex32("hex32", hex32),
                Directive::Float("float", floatValue),
                Directive::Double("double", doubleValue),
                Directive::Char("char", charValue),
                Directive::Text("text", text, 64),
                Directive::Text("tiny", oneByteText, 1)};
    }
};

class FuzzWindow : public PlacementWindow {
  public:
    WindowPlacement GetPlacement() const override { return placement_; }
    void ApplyPlacement(const WindowPlacement& placement) override { placement_ = placement; }

  private:
    WindowPlacement placement_;
};

}  // namespace

int SettingsFileEntry(const uint8_t* data, std::size_t size) {
    static const ScratchFolder folder("settings");
    const std::string path = folder.Write("Tracelens.ini", data, size);
    if (path.empty())
        return 0;

    ViewerSettings settings;
    ReadSection(path, ConfigsDirectives(settings.configs), kConfigsSection);
    ReadSection(path, RecentDataFilesDirectives(settings.recentDataFiles), kRecentDataFilesSection);
    ReadSection(path, TopLevelItemSortDirectives(settings.topLevelItemSort),
                kTopLevelItemSortSection);
    EveryType every;
    ReadSection(path, every.Directives(), kEveryTypeSection);
    FuzzWindow window;
    RestorePlacement(window, path, kTimelinePlacementSection, PlacementRect{0, 0, 640, 480});

    // Merging a section into the file reads all of it again, and the once-per-run
    // version check may rewrite three sections.
    std::vector<Directive> everyTable = every.Directives();
    WriteSection(path, everyTable, kEveryTypeSection);
    SyncSettingsFileVersion(settings, path, 0x520);
    ReadSection(path, every.Directives(), kEveryTypeSection);
    return 0;
}

}  // namespace kvo::fuzz
