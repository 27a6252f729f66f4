/*
 * Drives the options dialog on a simulated target whose memory holds the event-buffer-enable word,
 * with a live window registered on a private window bus in a temporary home folder. The fixture is
 * also the dialog's effects sink: it counts settings writes and records font sizes. It builds the
 * context each dialog reads and writes, which holds the settings, the shared enable word, the
 * kernel record, target access and the bus. Tests choose the layout by kernel version through
 * MakeOptionDlg, then check the controls, the initial state, per-click writes and posts, font-size
 * handling, the window action and guidelines, and how the dialog ends.
 */
#include "viewer/app/ui/option_dlg.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

#include "settings/temp_home.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/message_registry.h"
#include "viewer/platform/window_bus.h"

namespace kvo {
namespace {

// Address of the event-buffer-enable word, inside the 0x1000-byte block that SetUp adds at
// 0x20000000.
constexpr uint32_t kEvbenAddress = 0x20000100;

// The dialog on a simulated live target with a live window on a private bus.
class OptionDlgUiTest : public ::testing::Test, public OptionDlgEffects {
  protected:
    // Order matters here. The memory must exist before TargetAccess wraps the target, and the bus
    // must be open before the live window registers, so that posts from the dialog have a reader
    // for PostedCount to drain.
    void SetUp() override {
        ASSERT_TRUE(target_.AddMemory(0x20000000, 0x1000));
        access_ = std::make_unique<TargetAccess>(&target_);
        bus_ = std::make_unique<WindowBus>(home_.folder() + "/windows");
        ASSERT_TRUE(bus_->Open());
        live_ = bus_->RegisterWindow("Tracelens Live");
        ASSERT_NE(live_, nullptr);
        // Every test starts with the symbol present and set to 0xFF003F. Tests that need another
        // value, or no symbol, call SetEvben again before making a dialog.
        SetEvben(0xFF003F);
    }

    // Installs the record's event-buffer-enable symbol as a four-byte word.
    // InitialStateWithoutTheSymbol passes value 0 at address 0, and the test expects the boxes to
    // be checked and disabled in that case.
    void SetEvben(uint32_t value, uint32_t address = kEvbenAddress) {
        SymbolRecord symbol;
        symbol.value = value;
        symbol.address = address;
        symbol.width = 4;
        record_.SetEventBufferEnable(symbol);
    }

    // Builds a fresh context of pointers into the fixture, so every dialog a test makes shares one
    // settings object, one enable word and one target. The fixture must outlive those dialogs.
    OptionDlgContext Context() {
        OptionDlgContext context;
        context.configs = &configs_;
        context.eventBufEnable = &eventBufEnable_;
        context.record = &record_;
        context.target = access_.get();
        context.bus = bus_.get();
        // The fixture receives the dialog's side effects through the OptionDlgEffects overrides
        // below.
        context.effects = this;
        return context;
    }

    // Counts requests to save settings. WindowActionAndGuideLines expects the radio buttons to
    // raise it and the guideline boxes to leave it alone.
    void WriteConfigs() override { ++configWrites_; }
    // Keeps every size passed to the panes, in order, so a test can compare the whole sequence at
    // once.
    void FontSizeChanged(int32_t size) override { paneFontSizes_.push_back(size); }
    void GuideLinesChanged() override {}

    // Drains the messages posted to the live window and returns how many arrived. Each poll waits
    // up to 50 ms, so the loop ends after 50 quiet ms, and a result of zero costs one such wait.
    size_t PostedCount() {
        size_t count = 0;
        pollfd p{live_->Fd(), POLLIN, 0};
        while (::poll(&p, 1, 50) == 1)
            count += live_->ReadPending().size();
        return count;
    }

    settings_test::TempHome home_;
    SimulatedTarget target_;
    std::unique_ptr<TargetAccess> access_;
    std::unique_ptr<WindowBus> bus_;
    std::unique_ptr<BusWindow> live_;
    KernelConfigRecord record_;
    ConfigSettings configs_;
    // Shared with the dialog through the context. Clicks change bits here as well as in target
    // memory.
    uint32_t eventBufEnable_ = kDefaultEventBufEnable;
    int configWrites_ = 0;
    std::vector<int32_t> paneFontSizes_;
};

// Lists the event control ids the dialog built, in kEventSwitches order, so a layout's whole set
// can be compared as one vector.
std::vector<int> EventControls(const COptionDlg& dialog) {
    std::vector<int> ids;
    for (const EventSwitch& s : kEventSwitches) {
        if (dialog.Control(s.control) != nullptr)
            ids.push_back(s.control);
    }
    return ids;
}

// Version 0x400 yields a dialog that is not a COptionDlg_410, and 0x520 yields one that is. Both
// get the same title and the common controls, while their event boxes differ.
TEST_F(OptionDlgUiTest, VersionChoosesTheDialogAndItsControls) {
    const auto older = MakeOptionDlg(0x400, Context());
    const auto newer = MakeOptionDlg(0x520, Context());
    EXPECT_EQ(dynamic_cast<COptionDlg_410*>(older.get()), nullptr);
    EXPECT_NE(dynamic_cast<COptionDlg_410*>(newer.get()), nullptr);
    EXPECT_EQ(older->windowTitle(), "Tracelens Options");
    EXPECT_EQ(newer->windowTitle(), "Tracelens Options");
    EXPECT_TRUE(older->isModal());

    // The older layout has six event boxes. The newer one drops 1031 and adds eight, and
    // kEventSwitches lists 1055 before 1054.
    EXPECT_EQ(EventControls(*older), (std::vector<int>{1030, 1031, 1032, 1033, 1034, 1035}));
    EXPECT_EQ(EventControls(*newer), (std::vector<int>{1030, 1032, 1033, 1034, 1035, 1051, 1052,
                                                       1053, 1055, 1054, 1056, 1057, 1058}));
    // EventBox finds a box by its mask bit. Bit 0x80000 maps to 1055 and 0x100000 to 1054, so bit
    // order and id order disagree.
    EXPECT_EQ(newer->EventBox(0x80000)->objectName(), "control1055");
    EXPECT_EQ(newer->EventBox(0x80000)->text(), "Log SSR4 Calls");
    EXPECT_EQ(newer->EventBox(0x100000)->objectName(), "control1054");

    for (const COptionDlg* dialog : {older.get(), newer.get()}) {
        EXPECT_EQ(qobject_cast<QGroupBox*>(dialog->Control(1039))->title(), "Window Action");
        EXPECT_EQ(qobject_cast<QGroupBox*>(dialog->Control(1042))->title(), "Guidelines");
        EXPECT_EQ(qobject_cast<QRadioButton*>(dialog->Control(1040))->text(),
                  "Update after each run");
        EXPECT_EQ(qobject_cast<QRadioButton*>(dialog->Control(1041))->text(), "Close on each run");
        EXPECT_EQ(qobject_cast<QCheckBox*>(dialog->Control(1043))->text(), "Horizontal Guidelines");
        EXPECT_EQ(qobject_cast<QCheckBox*>(dialog->Control(1044))->text(), "Vertical Guidelines");
        EXPECT_EQ(qobject_cast<QPushButton*>(dialog->Control(1))->text(), "OK");
        QComboBox* font = dialog->FontSizeBox();
        // The list holds fifteen sizes from 2 to 16, and the box stays editable so other values
        // can be typed.
        ASSERT_EQ(font->count(), 15);
        EXPECT_EQ(font->itemText(0), "2");
        EXPECT_EQ(font->itemText(14), "16");
        EXPECT_TRUE(font->isEditable());
    }
    // The newer layout is the taller one; the boxes stand in table order.
    EXPECT_GT(newer->height(), older->height());
    // Showing the dialog lays the widgets out, so mapTo returns real positions.
    newer->show();
    int lastY = -1;
    // Each box, taken in LayoutSwitches order, must sit strictly lower than the one before it, and
    // the note must sit below all of them.
    for (const EventSwitch& s : LayoutSwitches(OptionLayout::kNewer)) {
        const int y = newer->EventBox(s.bit)->mapTo(newer.get(), QPoint(0, 0)).y();
        EXPECT_GT(y, lastY) << s.text;
        lastY = y;
    }
    EXPECT_GT(newer->m_note->mapTo(newer.get(), QPoint(0, 0)).y(), lastY);
}

// With 0x20035, every newer-layout box is enabled and is checked exactly where its bit is set in
// that value.
TEST_F(OptionDlgUiTest, InitialStateWithTheSymbol) {
    SetEvben(0x20035);
    configs_.clientFontSize = 10;
    // The dialog is expected to turn windowAction 7 into 0 in the shared settings and to check
    // Close on each run.
    configs_.windowAction = 7;
    configs_.displayVertGuideLines = 1;
    const auto dialog = MakeOptionDlg(0x520, Context());

    EXPECT_EQ(dialog->FontSizeBox()->currentText(), "10");
    for (const EventSwitch& s : LayoutSwitches(OptionLayout::kNewer)) {
        QCheckBox* box = dialog->EventBox(s.bit);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->isChecked(), (0x20035u & s.bit) != 0) << s.text;
        EXPECT_TRUE(box->isEnabled()) << s.text;
    }
    EXPECT_EQ(configs_.windowAction, 0);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(dialog->Control(1041))->isChecked());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(dialog->Control(1043))->isChecked());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(dialog->Control(1044))->isChecked());
    EXPECT_EQ(dialog->m_note->text(),
              "For persistence between debug sessions set kvo_evben in the target code.");
    // The note label is also reachable as control 1200.
    EXPECT_EQ(dialog->m_note, dialog->Control(1200));
}

// Without the symbol, both layouts show every box checked but disabled, together with a hint. No
// write reaches the target and nothing is posted.
TEST_F(OptionDlgUiTest, InitialStateWithoutTheSymbol) {
    SetEvben(0, 0);
    for (uint32_t version : {0x400u, 0x520u}) {
        const auto dialog = MakeOptionDlg(version, Context());
        for (const EventSwitch& s : LayoutSwitches(dialog->layout())) {
            QCheckBox* box = dialog->EventBox(s.bit);
            EXPECT_TRUE(box->isChecked()) << s.text;
            EXPECT_FALSE(box->isEnabled()) << s.text;
        }
        EXPECT_EQ(dialog->m_note->text(), "Run past ainit() to enable checkboxes");
        dialog->show();
        // The click lands on a disabled box, so the box stays checked.
        QTest::mouseClick(dialog->EventBox(0x01), Qt::LeftButton);
        EXPECT_TRUE(dialog->EventBox(0x01)->isChecked());
    }
    EXPECT_TRUE(target_.Writes().empty());
    EXPECT_EQ(PostedCount(), 0u);
}

// For each version, starting from 0xFF003F, each click clears one bit. Exactly one target write
// and one post must follow, and memory must match the shared copy.
TEST_F(OptionDlgUiTest, EachClickWritesOnceAndPostsOnce) {
    for (uint32_t version : {0x40Au, 0x410u}) {
        // Restores the symbol before each version so the expected word starts again at 0xFF003F.
        SetEvben(0xFF003F);
        const auto dialog = MakeOptionDlg(version, Context());
        dialog->show();
        uint32_t expected = 0xFF003F;
        for (const EventSwitch& s : LayoutSwitches(dialog->layout())) {
            // Clearing the log lets Writes() count only the write that this click causes.
            target_.ClearRequestLog();
            QTest::mouseClick(dialog->EventBox(s.bit), Qt::LeftButton);
            expected &= ~s.bit;
            EXPECT_FALSE(dialog->EventBox(s.bit)->isChecked()) << s.text;
            EXPECT_EQ(eventBufEnable_, expected) << s.text;
            ASSERT_EQ(target_.Writes().size(), 1u) << s.text;
            EXPECT_EQ(target_.PeekU32(kEvbenAddress), expected) << s.text;
            EXPECT_EQ(PostedCount(), 1u) << s.text;
        }
        // What remains is what the layout cannot touch.
        EXPECT_EQ(expected, 0xFF003Fu & ~LayoutMask(dialog->layout()));
    }
}

// Typed text takes effect on each keystroke. A number sets that size and non-numeric text sets 0;
// each change reaches both the effects sink and the FontSizeChanged signal.
TEST_F(OptionDlgUiTest, FontSizeTypedOrChosenTakesEffectAtOnce) {
    const auto dialog = MakeOptionDlg(0x520, Context());
    QSignalSpy spy(dialog.get(), &COptionDlg::FontSizeChanged);
    dialog->show();
    QLineEdit* edit = dialog->FontSizeBox()->lineEdit();
    edit->selectAll();
    QTest::keyClicks(edit, "7");
    EXPECT_EQ(configs_.clientFontSize, 7);
    edit->selectAll();
    QTest::keyClicks(edit, "ab");
    // Typing "ab" reports 0 after each of its two keystrokes, which gives the two zeros in the
    // sequence checked below.
    EXPECT_EQ(configs_.clientFontSize, 0);

    // A typed "1" is 1, not completed to an entry, also once the focus leaves.
    edit->selectAll();
    QTest::keyClicks(edit, "1");
    // Moving focus away must not complete the typed "1" into a list entry that begins with 1.
    dialog->Control(1043)->setFocus();
    EXPECT_EQ(configs_.clientFontSize, 1);
    EXPECT_EQ(edit->text(), "1");

    // Choosing an entry of the list.
    emit dialog->FontSizeBox()->activated(3);
    EXPECT_EQ(configs_.clientFontSize, 5);

    // The five changes are 7, 0, 0, 1 and 5; the focus change adds none.
    EXPECT_EQ(paneFontSizes_, (std::vector<int32_t>{7, 0, 0, 1, 5}));
    ASSERT_EQ(spy.count(), 5);
    EXPECT_EQ(spy.at(4).at(0).toInt(), 5);
}

// The radio buttons set windowAction (1 for update, 0 for close) and each asks for one settings
// write. Three guideline clicks toggle the flags and emit three signals without any write.
TEST_F(OptionDlgUiTest, WindowActionAndGuideLines) {
    const auto dialog = MakeOptionDlg(0x400, Context());
    QSignalSpy guides(dialog.get(), &COptionDlg::GuideLinesChanged);
    dialog->show();
    QTest::mouseClick(dialog->Control(1040), Qt::LeftButton);
    EXPECT_EQ(configs_.windowAction, 1);
    EXPECT_EQ(configWrites_, 1);
    QTest::mouseClick(dialog->Control(1041), Qt::LeftButton);
    EXPECT_EQ(configs_.windowAction, 0);
    EXPECT_EQ(configWrites_, 2);

    QTest::mouseClick(dialog->Control(1043), Qt::LeftButton);
    QTest::mouseClick(dialog->Control(1044), Qt::LeftButton);
    EXPECT_EQ(configs_.displayHorizGuideLines, 1);
    EXPECT_EQ(configs_.displayVertGuideLines, 1);
    QTest::mouseClick(dialog->Control(1043), Qt::LeftButton);
    EXPECT_EQ(configs_.displayHorizGuideLines, 0);
    EXPECT_EQ(guides.count(), 3);
    EXPECT_EQ(configWrites_, 2);
}

// RunOptionsDialog runs the dialog modally, so a timer acts from inside its loop. OK must return
// Accepted and Escape must return Rejected.
TEST_F(OptionDlgUiTest, OkAndEscapeEndTheDialog) {
    for (bool useOk : {true, false}) {
        QWidget parent;
        // The timer fires after the modal loop has started, when the dialog is the active modal
        // widget.
        QTimer::singleShot(0, [useOk] {
            auto* dialog = qobject_cast<COptionDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            if (useOk) {
                QTest::mouseClick(dialog->Control(1), Qt::LeftButton);
            } else {
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        const int result = RunOptionsDialog(&parent, 0x520, Context());
        EXPECT_EQ(result, useOk ? QDialog::Accepted : QDialog::Rejected);
    }
}

// With KVO_SCREENSHOT_DIR set, writes both layouts as PNG files there.
TEST_F(OptionDlgUiTest, Screenshots) {
    // The test is skipped unless the variable names a folder. Taking the pictures must leave the
    // enable word and target memory unchanged.
    const QByteArray folder = qgetenv("KVO_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "set KVO_SCREENSHOT_DIR to write the pictures";
    SetEvben(0xF1003D);
    configs_.windowAction = 1;
    configs_.displayHorizGuideLines = 1;
    EXPECT_TRUE(WriteOptionDlgScreenshots(folder.toStdString(), Context()));
    EXPECT_EQ(eventBufEnable_, 0xF1003Du);  // looking changes nothing
    EXPECT_TRUE(target_.Writes().empty());
}

}  // namespace
}  // namespace kvo
