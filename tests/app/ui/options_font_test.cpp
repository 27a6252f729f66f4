// The options dialog opened from the timelines window or from the memory
// map: a font size typed in the dialog changes the open timelines' rows
// while the dialog is still open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "app_fixture.h"
#include "viewer/app/startup_mode.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/option_dlg.h"
#include "viewer/memmap/ui/memmap_window_frame.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/timeline/ui/split_window_frame.h"

namespace kvo {
namespace {

COptionDlg* OpenOptionDialog() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<COptionDlg*>(w); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

class OptionsFontTest : public ::testing::Test {
  protected:
    OptionsFontTest() {
        world.InstallCapture(app_test::SmallCapture(10));
        app = std::make_unique<ChronoscopeApp>(AppServices{&notifier, &dialogs, &clipboard, false});
    }
    ~OptionsFontTest() override {
        app.reset();
        QApplication::processEvents();
    }

    // Opens the dialog through `open`, types "7" as the font size and gives
    // the timelines' line height while the dialog is still open (-1: no dialog).
    int32_t LineHeightWhileOpen(CSplitWindowFrame& frame, const std::function<void()>& open) {
        // The dialog is modal: look at the window from inside its loop.
        int32_t height = -1;
        QTimer::singleShot(0, [&] {
            COptionDlg* dialog = OpenOptionDialog();
            if (dialog == nullptr)
                return;
            QLineEdit* edit = dialog->FontSizeBox()->lineEdit();
            edit->selectAll();
            QTest::keyClicks(edit, "7");
            height = frame.Graph().Metrics().lineHeight;
            dialog->reject();
        });
        open();
        return height;
    }

    app_test::AppWorld world;
    RecordingNotifier notifier;
    ScriptedFileDialogs dialogs;
    RecordingClipboard clipboard;
    std::unique_ptr<ChronoscopeApp> app;
};

TEST_F(OptionsFontTest, TypedSizeReachesTheOpenTimelinesAtOnce) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-1"}));
    auto* frame = qobject_cast<CSplitWindowFrame*>(app->Window(kKindTimelines));
    ASSERT_NE(frame, nullptr);

    EXPECT_EQ(LineHeightWhileOpen(*frame, [&] { app->ShowOptions(frame); }), 10);  // 7 + 7 / 2
    EXPECT_EQ(frame->Graph().Metrics().normalFont.height, 7);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(OptionsFontTest, SizeTypedInTheMemoryMapsDialogReachesTheOpenTimelines) {
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-1"}));
    auto* frame = qobject_cast<CSplitWindowFrame*>(app->Window(kKindTimelines));
    ASSERT_NE(frame, nullptr);
    app->OpenAnalysisWindow(kKindMemoryMap, kLoadModeStartup);
    auto* map = qobject_cast<CMemMapWindowFrame*>(app->Window(kKindMemoryMap));
    ASSERT_NE(map, nullptr);

    EXPECT_EQ(LineHeightWhileOpen(*frame, [&] { map->Command(kCmdOptions); }), 10);
    EXPECT_EQ(frame->Graph().Metrics().normalFont.height, 7);
    EXPECT_TRUE(notifier.messages.empty());
}

}  // namespace
}  // namespace kvo
