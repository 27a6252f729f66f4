// The timelines window's Stack Usage and Profile displays through the
// application's session on the demo capture: the sort by stack used follows
// the tasks' recorded high-water marks, the Profile display names the
// handle table's tasks, and a stack paint runs against the real session.

#include <gtest/gtest.h>

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <map>

#include "app_fixture.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/str_format.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_panes.h"

namespace kvo {
namespace {

class TimelineModesAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::filesystem::path demo =
            std::filesystem::path(KVO_SOURCE_DIR) / "demo" / "DataDemo.kvo";
        std::filesystem::copy_file(demo, world_.NameCurrentDataFile("DataDemo.kvo"));
        app_ = std::make_unique<ChronoscopeApp>(
            AppServices{&notifier_, &dialogs_, &clipboard_, false});
        ASSERT_TRUE(app_->Start({"chronoscope", "doc", "-1"}));
        frame_ = qobject_cast<CSplitWindowFrame*>(app_->Window(kKindTimelines));
        ASSERT_NE(frame_, nullptr);
    }
    void TearDown() override {
        if (frame_)
            frame_->close();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        app_.reset();
    }

    // The high-water mark recorded for a task line's handle; 0 for none.
    uint32_t RecordedHighWater(uint32_t handle) {
        HandleTable& table = app_->Session().kernel()->handleTable();
        const int32_t index = table.TaskIndexOfTcb(handle);
        if (index < 1 || static_cast<size_t>(index) >= table.taskRecords().size())
            return 0;
        return table.taskRecords()[static_cast<size_t>(index)].highWater();
    }

    app_test::AppWorld world_;
    RecordingNotifier notifier_;
    ScriptedFileDialogs dialogs_;
    RecordingClipboard clipboard_;
    std::unique_ptr<ChronoscopeApp> app_;
    CSplitWindowFrame* frame_ = nullptr;
};

TEST_F(TimelineModesAppTest, SortByStackUsedFollowsTheHighWaterMarks) {
    frame_->Command(kTlCmdStackUsage);
    ASSERT_EQ(frame_->Graph().displayMode(), kModeStackUsage);
    frame_->Command(kTlCmdSortStack);
    const std::vector<EVENT_LIST_TYPE>& lines = frame_->Data().Trace().lines();
    // The tasks with a mark lead, largest first; everything else follows.
    std::vector<uint32_t> leading;
    for (const EVENT_LIST_TYPE& line : lines) {
        const bool task = line.lineKind == kLineTask || line.lineKind == kLineIdleTask;
        const uint32_t used = task ? RecordedHighWater(line.handle) : 0;
        if (used == 0)
            break;
        leading.push_back(used);
    }
    ASSERT_GE(leading.size(), 2u);
    EXPECT_TRUE(std::is_sorted(leading.rbegin(), leading.rend()));
    size_t marked = 0;
    for (const EVENT_LIST_TYPE& line : lines) {
        if ((line.lineKind == kLineTask || line.lineKind == kLineIdleTask) &&
            RecordedHighWater(line.handle) != 0)
            ++marked;
    }
    EXPECT_EQ(leading.size(), marked);

    // A stack paint against the session draws the figures of the first row.
    RecordingCanvas canvas;
    frame_->RightPane()->PaintOn(canvas);
    EXPECT_NE(canvas.FindText(StrFormat("%6i/", static_cast<int>(leading[0]))), nullptr);
}

TEST_F(TimelineModesAppTest, ProfileNamesTheHandleTablesTasks) {
    frame_->Command(kTlCmdCpuUsage);
    ASSERT_EQ(frame_->Graph().displayMode(), kModeProfile);
    const std::vector<ProfileLine> lines = frame_->Profile().DrawnLines();
    const HandleTable& table = app_->Session().kernel()->handleTable();
    ASSERT_GT(lines.size(), 3u);
    ASSERT_FALSE(table.names().empty());
    // The first task line is the first entry other than the null task.
    const auto first =
        std::find_if(table.names().begin(), table.names().end(),
                     [](const std::string& n) { return !TimelineData::IsNullTask(n); });
    ASSERT_NE(first, table.names().end());
    EXPECT_EQ(lines[3].name.substr(0, first->size()), *first);
    EXPECT_EQ(lines[3].color, (Color{0, 0, 230}));
    RecordingCanvas canvas;
    frame_->RightPane()->PaintOn(canvas);
    EXPECT_NE(canvas.FindText(" Profile TimeFrame:    "), nullptr);
    EXPECT_TRUE(notifier_.messages.empty());
}

}  // namespace
}  // namespace kvo
