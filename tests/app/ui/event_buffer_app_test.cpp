// The event buffer window as the program opens it: the real session, the
// capture named in the settings, real files.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app_fixture.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/app/window_kinds.h"
#include "viewer/eventbuffer/ui/log_frame.h"
#include "viewer/eventbuffer/ui/log_window_view.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/window_bus.h"

namespace kvo {
namespace {

using app_test::AppWorld;
using app_test::SmallCapture;

class EventBufferAppTest : public ::testing::Test {
  protected:
    EventBufferAppTest() {
        world.InstallCapture(SmallCapture(60));
        app = std::make_unique<ChronoscopeApp>(AppServices{&notifier, &dialogs, &clipboard, false});
    }
    ~EventBufferAppTest() override {
        app.reset();
        QApplication::processEvents();
    }
    CLogFrame* Open() {
        if (!app->Start({"chronoscope", "doc", "-2"}))
            return nullptr;
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        return qobject_cast<CLogFrame*>(app->Window(kKindEventBuffer));
    }
    // The list's last line lies inside its view.
    static bool LastLineShown(CLogFrame& frame) {
        CEventBufferListBox& list = *frame.List();
        const QModelIndex last = list.model()->index(list.model()->rowCount() - 1, 0);
        return list.viewport()->rect().contains(list.visualRect(last));
    }

    AppWorld world;
    RecordingNotifier notifier;
    ScriptedFileDialogs dialogs;
    RecordingClipboard clipboard;
    std::unique_ptr<ChronoscopeApp> app;
};

// Each line added by a refill is kept in view, so a refilled list shows its
// last page; a switch then puts the remembered first event back on top.
TEST_F(EventBufferAppTest, RefilledListShowsItsLastLines) {
    CLogFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    ASSERT_GT(frame->Log().Count(), frame->List()->VisibleRows());
    EXPECT_GT(frame->List()->TopRow(), 0);
    EXPECT_TRUE(LastLineShown(*frame));
    EXPECT_EQ(frame->Log().TopRow(), frame->List()->TopRow());

    frame->List()->SetTopRow(3);
    frame->View()->ColourBox()->click();  // refills
    EXPECT_TRUE(LastLineShown(*frame));

    int row = 5;  // a task line, listed whatever the ISR switch says
    while (frame->Log().lines().Line(row, false).textClass != 1)
        ++row;
    frame->List()->SetTopRow(row);
    const int record = frame->Log().lines().RecordOf(row);
    frame->Action(kLogCmdIsr)->trigger();
    frame->Action(kLogCmdIsr)->trigger();
    EXPECT_EQ(frame->Log().lines().RecordOf(frame->List()->TopRow()), record);
}

TEST_F(EventBufferAppTest, SavingReportsAFailureAndWritesTheListingWhole) {
    CLogFrame* frame = Open();
    ASSERT_NE(frame, nullptr);
    const std::string bad = world.home() + "/no-such-folder/listing.txt";
    dialogs.answers.push_back(bad);
    frame->Action(kLogCmdSave)->trigger();
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{"TracelensError: Could not save the event listing to " +
                                        bad + ": No such file or directory"}));

    const std::string good = world.home() + "/listing.txt";
    dialogs.answers.push_back(good);
    frame->Action(kLogCmdSave)->trigger();
    frame->Action(kLogCmdCopy)->trigger();
    ASSERT_EQ(clipboard.texts.size(), 1u);
    std::ifstream in(good, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, clipboard.Text());
    EXPECT_EQ(notifier.messages.size(), 1u);
}

// A bus folder of ours left open to others is made private, so the window
// stays findable; a folder of another user is refused with a message.
TEST_F(EventBufferAppTest, BusFolderWithALooseModeIsRepairedAndAForeignOneReported) {
    const std::string folder = DefaultWindowBusDirectory();
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);  // after the program made it
    ASSERT_NE(Open(), nullptr);
    EXPECT_TRUE(WindowBus().FindWindow("Tracelens Event Buffer").has_value());
    EXPECT_TRUE(notifier.messages.empty());

    if (::geteuid() != 0)
        return;  // only root can hand the folder to someone else
    app.reset();
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ChronoscopeApp other(AppServices{&notifier, &dialogs, &clipboard, false});
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{"TracelensError: the window bus folder " + folder +
                                        " is not a private folder of this user; windows cannot "
                                        "be registered or reached"}));
}

}  // namespace
}  // namespace kvo
