/*
 * Tests the options dialog's model against a simulated target and a private window bus. The pure
 * functions come first: the kernel version picks the layout, each layout has its own switches and
 * bit masks, and typed font text is parsed. The fixture puts a four-byte kvo_evben word in target
 * memory, registers a live window on the bus and implements OptionDlgEffects itself, so each side
 * effect is counted. Each test builds an OptionDlgModel from Context(), calls Initialise() and
 * then checks what the model writes to the target, posts to the live window and stores in the
 * settings.
 */
#include "viewer/app/option_dlg.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "settings/temp_home.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/message_registry.h"
#include "viewer/platform/window_bus.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"

namespace kvo {
namespace {

using settings_test::TempHome;

// Lies inside the 0x2000 bytes mapped at 0x20000000, so pokes and writes to it succeed.
constexpr uint32_t kEvbenAddress = 0x20001000;

// A live target with kvo_evben, a private window bus with the live window on
// it, and the dialog's context bound to all of them.
class OptionDlgTest : public ::testing::Test, public OptionDlgEffects {
  protected:
    // Memory must exist before the symbol and the access wrapper use it, and the bus must be open
    // before a window can register. The word starts at 0x3F.
    void SetUp() override {
        ASSERT_TRUE(target_.AddMemory(0x20000000, 0x2000));
        target_.DefineSymbol("kvo_evben", kEvbenAddress);
        access_ = std::make_unique<TargetAccess>(&target_);
        bus_ = std::make_unique<WindowBus>(home_.folder() + "/windows");
        ASSERT_TRUE(bus_->Open());
        live_ = bus_->RegisterWindow("Tracelens Live (serve)");
        ASSERT_NE(live_, nullptr);
        // Messages read back in Posted() are compared with this registered identifier.
        optionMessage_ = RegisterWindowMessage(kOptionChangeMessageName);
        SetEvben(0x3F);
    }

    // The kvo_evben record as the start-up read leaves it.
    void SetEvben(uint32_t value, uint32_t address = kEvbenAddress) {
        // The record carries the given address, which may be 0 to stand for a missing symbol. The
        // poke always goes to kEvbenAddress, so target memory holds the value in either case.
        SymbolRecord symbol;
        symbol.value = value;
        symbol.address = address;
        symbol.width = 4;
        record_.SetEventBufferEnable(symbol);
        ASSERT_TRUE(target_.PokeU32(kEvbenAddress, value));
    }

    // Points the model at the fixture's own objects. Because effects is this, the model's
    // callbacks land in the counters below instead of the settings file.
    OptionDlgContext Context() {
        OptionDlgContext context;
        context.configs = &configs_;
        context.eventBufEnable = &eventBufEnable_;
        context.record = &record_;
        context.target = access_.get();
        context.bus = bus_.get();
        context.effects = this;
        return context;
    }

    void WriteConfigs() override { ++configWrites_; }
    void FontSizeChanged(int32_t size) override { fontSizes_.push_back(size); }
    void GuideLinesChanged() override { ++guideChanges_; }

    // Drains the live window's queue in arrival order. Reading stops once 50 ms pass with nothing
    // readable, so every call waits at least that long.
    std::vector<BusMessage> Posted() {
        std::vector<BusMessage> all;
        while (true) {
            pollfd p{live_->Fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) != 1)
                break;
            const auto batch = live_->ReadPending();
            all.insert(all.end(), batch.begin(), batch.end());
        }
        return all;
    }

    // Declared before bus_ and live_, so the folder outlives them. live_ is destroyed before bus_.
    TempHome home_;
    SimulatedTarget target_;
    std::unique_ptr<TargetAccess> access_;
    std::unique_ptr<WindowBus> bus_;
    std::unique_ptr<BusWindow> live_;
    uint32_t optionMessage_ = 0;
    KernelConfigRecord record_;
    ConfigSettings configs_;
    // Initialise replaces this with the record's value, as InitialStateWithTheSymbol shows.
    uint32_t eventBufEnable_ = kDefaultEventBufEnable;
    int configWrites_ = 0;
    int guideChanges_ = 0;
    std::vector<int32_t> fontSizes_;
};

// The boundary lies between 0x40F and 0x410. Each layout maps to a fixed dialog resource number.
TEST(OptionLayouts, KernelVersionChoosesTheLayout) {
    EXPECT_EQ(OptionLayoutFor(0x400), OptionLayout::kOlder);
    EXPECT_EQ(OptionLayoutFor(0x40F), OptionLayout::kOlder);
    EXPECT_EQ(OptionLayoutFor(0x410), OptionLayout::kNewer);
    EXPECT_EQ(OptionLayoutFor(0x520), OptionLayout::kNewer);
    EXPECT_EQ(OptionDialogResource(OptionLayout::kOlder), 109);
    EXPECT_EQ(OptionDialogResource(OptionLayout::kNewer), 178);
}

TEST(OptionLayouts, SwitchesAndBitsOfEachLayout) {
    // The newer mask is 0x3D, which is 0x3F without bit 0x02, plus the eight bits 16 to 23
    // (0xFF0000).
    EXPECT_EQ(LayoutMask(OptionLayout::kOlder), 0x3Fu);
    EXPECT_EQ(LayoutMask(OptionLayout::kNewer), 0xFF003Du);

    std::vector<int> older;
    for (const EventSwitch& s : LayoutSwitches(OptionLayout::kOlder))
        older.push_back(s.control);
    // Six boxes cover the bits 0x01 to 0x20.
    EXPECT_EQ(older, (std::vector<int>{1030, 1031, 1032, 1033, 1034, 1035}));

    // SSR1 to SSR8 take the bits 16 to 23 in order; the fourth and fifth
    // boxes carry the control numbers 1055 and 1054.
    std::vector<int> newer;
    // Starts at 0x10000 and doubles on each group switch, so the group switches must come in
    // ascending bit order up to 0x800000.
    uint32_t expectedBit = 0x10000;
    for (const EventSwitch& s : LayoutSwitches(OptionLayout::kNewer)) {
        newer.push_back(s.control);
        if (s.bit >= 0x10000) {
            EXPECT_EQ(s.bit, expectedBit) << s.text;
            expectedBit <<= 1;
        }
    }
    // Thirteen boxes in all: five for low bits and eight for the group byte.
    EXPECT_EQ(newer, (std::vector<int>{1030, 1032, 1033, 1034, 1035, 1051, 1052, 1053, 1055, 1054,
                                       1056, 1057, 1058}));
}

// Only the first two characters are parsed, and a leading non-digit gives 0. For example "123"
// gives 12, "9x" gives 9, "x9" gives 0, and "-5" parses whole as -5.
TEST(OptionFontSize, TypedTextTakesTheFirstTwoCharacters) {
    const struct {
        const char* text;
        int32_t size;
    } cases[] = {{"7", 7}, {"12", 12}, {"123", 12}, {"9x", 9}, {"ab", 0},
                 {"", 0},  {"x9", 0},  {"-5", -5},  {"16", 16}};
    for (const auto& c : cases)
        EXPECT_EQ(FontSizeFromText(c.text), c.size) << '"' << c.text << '"';
}

TEST_F(OptionDlgTest, InitialStateWithTheSymbol) {
    // 0x10025 sets the bits 0x01, 0x04, 0x20 and 0x10000, which are the checks asserted below.
    SetEvben(0x10025);
    configs_.clientFontSize = 14;
    configs_.windowAction = 1;
    configs_.displayHorizGuideLines = 1;
    configs_.displayVertGuideLines = 0;
    OptionDlgModel model(OptionLayout::kNewer, Context());
    // Initialise only reads: it copies the record into the mask and the remembered mask, and
    // writes nothing to the target or the bus.
    model.Initialise();

    EXPECT_EQ(model.fontText(), "14");
    EXPECT_TRUE(model.switchesEnabled());
    EXPECT_EQ(eventBufEnable_, 0x10025u);
    EXPECT_EQ(model.rememberedMask(), 0x10025u);
    EXPECT_TRUE(model.IsChecked(0x01));
    EXPECT_FALSE(model.IsChecked(0x08));
    EXPECT_TRUE(model.IsChecked(0x10000));
    EXPECT_FALSE(model.IsChecked(0x20000));
    EXPECT_TRUE(model.updateAfterEachRun());
    EXPECT_TRUE(model.horizontalGuideLines());
    EXPECT_FALSE(model.verticalGuideLines());
    EXPECT_EQ(model.note(), kNoteEnabled);
    EXPECT_TRUE(target_.Writes().empty());
    EXPECT_TRUE(Posted().empty());
}

TEST_F(OptionDlgTest, InitialStateWithoutTheSymbol) {
    // With address 0 both layouts grey their boxes and show every box checked under
    // kUnknownEventMask.
    SetEvben(0, 0);  // missing symbol: value and address 0
    for (OptionLayout layout : {OptionLayout::kOlder, OptionLayout::kNewer}) {
        OptionDlgModel model(layout, Context());
        model.Initialise();
        EXPECT_FALSE(model.switchesEnabled());
        EXPECT_EQ(model.mask(), kUnknownEventMask);
        for (const EventSwitch& s : LayoutSwitches(layout))
            EXPECT_TRUE(model.IsChecked(s.bit)) << s.text;
        EXPECT_EQ(model.note(), kNoteDisabled);
        // Greyed boxes cannot change anything.
        EXPECT_FALSE(model.SwitchClicked(0x01, false));
        EXPECT_EQ(model.mask(), kUnknownEventMask);
    }
    EXPECT_TRUE(target_.Writes().empty());
    EXPECT_TRUE(Posted().empty());
}

// Initialise turns any stored value other than 1 into 0 in the settings object, but does not call
// WriteConfigs.
TEST_F(OptionDlgTest, WindowActionOtherThanOneBecomesZero) {
    const struct {
        int32_t stored;
        int32_t after;
        bool update;
    } cases[] = {{1, 1, true}, {0, 0, false}, {2, 0, false}, {-1, 0, false}};
    for (const auto& c : cases) {
        configs_.windowAction = c.stored;
        OptionDlgModel model(OptionLayout::kOlder, Context());
        model.Initialise();
        EXPECT_EQ(configs_.windowAction, c.after) << c.stored;
        EXPECT_EQ(model.updateAfterEachRun(), c.update) << c.stored;
    }
    EXPECT_EQ(configWrites_, 0);
}

// Every box of both layouts: one click, one write of the whole word to
// kvo_evben, one message with the new mask, and the record follows.
TEST_F(OptionDlgTest, EachClickWritesOnceAndPostsOnce) {
    // From 0xFF003F, the first pass clears each box's bit in turn and the second sets it back. For
    // example, clearing 0x02 in the older layout gives 0xFF003D. The request log is cleared before
    // each click, so exactly one write is counted per click.
    for (OptionLayout layout : {OptionLayout::kOlder, OptionLayout::kNewer}) {
        SetEvben(0xFF003F);
        OptionDlgModel model(layout, Context());
        model.Initialise();
        for (bool checked : {false, true}) {
            for (const EventSwitch& s : LayoutSwitches(layout)) {
                target_.ClearRequestLog();
                const uint32_t before = eventBufEnable_;
                ASSERT_TRUE(model.SwitchClicked(s.bit, checked)) << s.text;
                const uint32_t expected = checked ? (before | s.bit) : (before & ~s.bit);
                EXPECT_EQ(eventBufEnable_, expected) << s.text;

                const auto writes = target_.Writes();
                ASSERT_EQ(writes.size(), 1u) << s.text;
                EXPECT_EQ(writes[0].address, kEvbenAddress);
                EXPECT_EQ(writes[0].bytes.size(), 4u);
                EXPECT_EQ(target_.PeekU32(kEvbenAddress), expected);
                EXPECT_EQ(record_.EventBufferEnable().value, expected);
                EXPECT_EQ(record_.EventBufferEnable().address, kEvbenAddress);

                const auto posted = Posted();
                ASSERT_EQ(posted.size(), 1u) << s.text;
                EXPECT_EQ(posted[0].message, optionMessage_);
                // wParam carries the new mask and lParam the value 4. rememberedMask follows each
                // posted mask.
                EXPECT_EQ(posted[0].wParam, expected);
                EXPECT_EQ(posted[0].lParam, 4);
                EXPECT_EQ(model.rememberedMask(), expected);
            }
        }
    }
}

// Setting 0x01 on 0x3F leaves the mask as it was. The word is still written, but nothing is
// posted, because posting depends on the mask differing from the remembered one.
TEST_F(OptionDlgTest, UnchangedMaskWritesButDoesNotPost) {
    OptionDlgModel model(OptionLayout::kNewer, Context());
    model.Initialise();  // 0x3F: task switch set
    target_.ClearRequestLog();
    EXPECT_TRUE(model.SwitchClicked(0x01, true));
    EXPECT_EQ(target_.Writes().size(), 1u);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(OptionDlgTest, OlderLayoutNeverTouchesTheGroupBits) {
    // The group byte 0x5A must survive every click. Boxes outside the older layout are refused.
    SetEvben(0x5A003F);
    OptionDlgModel model(OptionLayout::kOlder, Context());
    model.Initialise();
    for (const EventSwitch& s : kEventSwitches) {
        const bool shown = InLayout(s, OptionLayout::kOlder);
        EXPECT_EQ(model.SwitchClicked(s.bit, false), shown) << s.text;
        EXPECT_EQ(model.SwitchClicked(s.bit, true), shown) << s.text;
        EXPECT_EQ(eventBufEnable_ & 0xFF0000u, 0x5A0000u) << s.text;
    }
    // The third byte of each written word holds the bits 16 to 23.
    for (const auto& w : target_.Writes())
        EXPECT_EQ(w.bytes[2], 0x5A);
}

TEST_F(OptionDlgTest, NewerLayoutNeverTouchesTheSingleServiceBit) {
    // Clearing every newer box leaves only bit 0x02 as it began: 0xFF003F ends at 0x02 and
    // 0xFF003D ends at 0. Clicking 0x02 is refused both ways.
    for (uint32_t start : {0xFF003Fu, 0xFF003Du}) {
        SetEvben(start);
        OptionDlgModel model(OptionLayout::kNewer, Context());
        model.Initialise();
        EXPECT_FALSE(model.SwitchClicked(0x02, (start & 0x02) == 0));
        for (const EventSwitch& s : LayoutSwitches(OptionLayout::kNewer)) {
            model.SwitchClicked(s.bit, false);
            EXPECT_EQ(eventBufEnable_ & 0x02u, start & 0x02u) << s.text;
        }
        EXPECT_EQ(eventBufEnable_, start & 0x02u);
    }
    // Bits no box stands for are refused as well.
    OptionDlgModel model(OptionLayout::kNewer, Context());
    model.Initialise();
    // 0x40 has no box, 0x01000000 lies above the group byte, and 0x11 combines two box bits, so
    // all three are refused.
    EXPECT_FALSE(model.SwitchClicked(0x40, true));
    EXPECT_FALSE(model.SwitchClicked(0x01000000, true));
    EXPECT_FALSE(model.SwitchClicked(0x11, true));
}

TEST_F(OptionDlgTest, WithoutChannelOrAddressTheMaskIsStillKeptAndAnnounced) {
    struct Case {
        const char* name;
        bool port;
        uint32_t address;
    };
    // The port change persists between cases, so the second case puts the target back. Either way,
    // clearing 0x08 turns 0x3F into 0x37 in both the mask and the record, with no write but one
    // message.
    for (const Case& c : {Case{"no channel", false, kEvbenAddress}, Case{"no address", true, 0}}) {
        SetEvben(0x3F, c.address);
        access_->SetPort(c.port ? &target_ : nullptr);
        target_.ClearRequestLog();
        OptionDlgModel model(OptionLayout::kNewer, Context());
        model.Initialise();
        ASSERT_TRUE(model.SwitchClicked(0x08, false)) << c.name;
        EXPECT_TRUE(target_.Writes().empty()) << c.name;
        EXPECT_EQ(eventBufEnable_, 0x37u) << c.name;
        EXPECT_EQ(record_.EventBufferEnable().value, 0x37u) << c.name;
        EXPECT_EQ(Posted().size(), 1u) << c.name;
    }
}

TEST_F(OptionDlgTest, NoLiveWindowPostsNothing) {
    // Once the window is gone, the click still writes the word (0x3F to 0x3D) and has nowhere to
    // post.
    live_.reset();
    OptionDlgModel model(OptionLayout::kOlder, Context());
    model.Initialise();
    EXPECT_TRUE(model.SwitchClicked(0x02, false));
    EXPECT_EQ(target_.Writes().size(), 1u);
    EXPECT_TRUE(bus_->FindWindows(kLiveWindowTitle).empty());
}

TEST_F(OptionDlgTest, FontSizeGuideLinesAndWindowAction) {
    OptionDlgModel model(OptionLayout::kNewer, Context());
    model.Initialise();

    model.TypeFontSize("7");
    EXPECT_EQ(configs_.clientFontSize, 7);
    // Unparsable text still stores 0 and reports it through FontSizeChanged.
    model.TypeFontSize("ab");
    EXPECT_EQ(configs_.clientFontSize, 0);
    model.ChooseFontSize(16);
    EXPECT_EQ(configs_.clientFontSize, 16);
    EXPECT_EQ(fontSizes_, (std::vector<int32_t>{7, 0, 16}));

    model.SetHorizontalGuideLines(true);
    model.SetVerticalGuideLines(true);
    EXPECT_EQ(configs_.displayHorizGuideLines, 1);
    EXPECT_EQ(configs_.displayVertGuideLines, 1);
    model.SetVerticalGuideLines(false);
    EXPECT_EQ(configs_.displayVertGuideLines, 0);
    EXPECT_EQ(guideChanges_, 3);
    // Only the window action writes the settings file.
    EXPECT_EQ(configWrites_, 0);

    // Each window-action choice calls WriteConfigs once, giving two writes here.
    model.ChooseWindowAction(1);
    EXPECT_EQ(configs_.windowAction, 1);
    model.ChooseWindowAction(0);
    EXPECT_EQ(configs_.windowAction, 0);
    EXPECT_EQ(configWrites_, 2);
}

TEST_F(OptionDlgTest, WindowActionReachesTheSettingsFile) {
    OptionDlgContext context = Context();
    // With no effects object, the model writes the configs section to the settings file itself.
    // The font size read back shows the whole section is written, not only the window action.
    context.effects = nullptr;  // the settings file of the data folder
    configs_.clientFontSize = 9;
    OptionDlgModel model(OptionLayout::kOlder, context);
    model.Initialise();
    model.ChooseWindowAction(1);

    ConfigSettings read;
    std::vector<Directive> table = ConfigsDirectives(read);
    ASSERT_GT(ReadSection(SettingsFilePath(), table, kConfigsSection), 0);
    EXPECT_EQ(read.windowAction, 1);
    EXPECT_EQ(read.clientFontSize, 9);
    // rfind with position 0 is a prefix test: the settings file must lie inside the temporary
    // home.
    EXPECT_EQ(SettingsFilePath().rfind(home_.folder(), 0), 0u);
}

// Without session objects the dialog works on the process-wide settings and
// mask, and can write nothing to a target.
TEST(OptionDlgModelAlone, UsesTheProcessWideSettingsAndMask) {
    // The model uses the globals here, so they are saved first and restored at the end. EXPECT
    // failures do not return early, so the restore always runs.
    settings_test::TempHome home;
    const ConfigSettings savedConfigs = AppSettings().configs;
    const uint32_t savedMask = EventBufEnable();
    AppSettings().configs.clientFontSize = 11;
    EventBufEnable() = 0x1234;

    OptionDlgModel model(OptionLayout::kNewer, OptionDlgContext{});
    model.Initialise();
    // With no record, the model disables the boxes and overwrites the process-wide mask with
    // kUnknownEventMask.
    EXPECT_FALSE(model.switchesEnabled());  // no kvo_evben record
    EXPECT_EQ(EventBufEnable(), kUnknownEventMask);
    EXPECT_EQ(model.fontText(), "11");
    model.TypeFontSize("8");
    EXPECT_EQ(AppSettings().configs.clientFontSize, 8);
    model.ChooseWindowAction(1);
    EXPECT_EQ(AppSettings().configs.windowAction, 1);

    AppSettings().configs = savedConfigs;
    EventBufEnable() = savedMask;
}

}  // namespace
}  // namespace kvo
