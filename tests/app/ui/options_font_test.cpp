// The options dialog opened from the timelines window: a font size typed in
// the dialog changes the rows while the dialog is still open.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "app_fixture.h"
#include "viewer/app/startup_mode.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/ui/option_dlg.h"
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

TEST(OptionsFontTest, TypedSizeReachesTheOpenTimelinesAtOnce) {
    app_test::AppWorld world;
    world.InstallCapture(app_test::SmallCapture(10));
    RecordingNotifier notifier;
    ScriptedFileDialogs dialogs;
    RecordingClipboard clipboard;
    AppServices services;
    services.notifier = &notifier;
    services.dialogs = &dialogs;
    services.clipboard = &clipboard;
    services.startLink = false;
    auto app = std::make_unique<ChronoscopeApp>(services);
    ASSERT_TRUE(app->Start({"chronoscope", "doc", "-1"}));
    auto* frame = qobject_cast<CSplitWindowFrame*>(app->Window(kKindTimelines));
    ASSERT_NE(frame, nullptr);

    // The dialog is modal: look at the window from inside its loop.
    int32_t heightWhileOpen = -1;
    bool found = false;
    QTimer::singleShot(0, [&] {
        COptionDlg* dialog = OpenOptionDialog();
        found = dialog != nullptr;
        if (dialog == nullptr)
            return;
        QLineEdit* edit = dialog->FontSizeBox()->lineEdit();
        edit->selectAll();
        QTest::keyClicks(edit, "7");
        heightWhileOpen = frame->Graph().Metrics().lineHeight;
        dialog->reject();
    });
    app->ShowOptions(frame);

    ASSERT_TRUE(found);
    EXPECT_EQ(heightWhileOpen, 10);  // 7 + 7 / 2
    EXPECT_EQ(frame->Graph().Metrics().normalFont.height, 7);

    app.reset();
    QApplication::processEvents();
    EXPECT_TRUE(notifier.messages.empty());
}

}  // namespace
}  // namespace kvo
