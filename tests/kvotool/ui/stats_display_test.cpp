// `kvotool stats` against the running application on captures of every
// kernel release the simulator writes: its JSON parses, and each figure is
// what the displays draw for the same capture — the timelines window's rows
// in order, the CPU Usage and Stack Usage texts, the Resource Usage bars and
// the Profile display's lines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>

#include "app_fixture.h"
#include "stats_support.h"
#include "viewer/app/ui/chronoscope_app.h"
#include "viewer/platform/clipboard.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/str_format.h"
#include "viewer/settings/data_folder.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"
#include "viewer/timeline/error_list.h"
#include "viewer/timeline/mem_usage.h"
#include "viewer/timeline/ui/split_window_frame.h"
#include "viewer/timeline/ui/timeline_error_window.h"
#include "viewer/timeline/ui/timeline_panes.h"
#include "viewer/timeline/usage_views.h"

namespace kvo {
namespace {

// The texts a paint drew in rectangles, by the rectangle's top.
std::multimap<int32_t, std::string> TextsByTop(const RecordingCanvas& canvas) {
    // Only text-in-rectangle calls are kept. The multimap holds every text drawn with the same
    // top, so one row can carry a label and its figures.
    std::multimap<int32_t, std::string> texts;
    for (const DrawCall& call : canvas.Calls()) {
        if (call.kind == DrawKind::kTextInRect)
            texts.emplace(call.rect.top, call.text);
    }
    return texts;
}

// Matches the whole text exactly among the texts whose rectangle top equals `top`; the same text
// at any other top does not count.
bool HasText(const std::multimap<int32_t, std::string>& texts,
             int32_t top,
             const std::string& text) {
    const auto [from, to] = texts.equal_range(top);
    for (auto it = from; it != to; ++it) {
        if (it->second == text)
            return true;
    }
    return false;
}

// Turns JSON strings into Latin-1 bytes so they compare byte for byte with the std::string texts
// the canvases record.
std::string Latin1(const QString& text) {
    return text.toLatin1().toStdString();
}

// The JSON holds values such as handles as hexadecimal strings; "1001" gives 0x1001. Text that
// does not parse gives 0.
uint32_t Hex(const QJsonValue& value) {
    return value.toString().toUInt(nullptr, 16);
}

class StatsDisplayTest : public ::testing::TestWithParam<uint32_t> {
  protected:
    // Each kernel parameter writes its own capture as the data folder's current file and starts
    // the app on it. kvotool stats then runs on the same file, and its JSON must parse as an
    // object before any test uses stats_.
    void SetUp() override {
        if (!std::filesystem::exists(testing::kKvotool))
            GTEST_SKIP() << "kvotool not built";
        path_ = world_.NameCurrentDataFile("Data_sim.kvo");
        ASSERT_TRUE(testing::WriteSimulatedCapture(path_, GetParam()));
        app_ = std::make_unique<ChronoscopeApp>(
            AppServices{&notifier_, &dialogs_, &clipboard_, false});
        ASSERT_TRUE(app_->Start({"chronoscope", path_, "-1"}));
        frame_ = qobject_cast<CSplitWindowFrame*>(app_->Window(kKindTimelines));
        ASSERT_NE(frame_, nullptr);
        frame_->Graph().Size(1200, 4000);

        const testing::ProgramRun run =
            testing::RunProgram(testing::kKvotool, {"stats", path_, "--format", "json"},
                                JoinPath(world_.home(), "stderr.txt"));
        ASSERT_EQ(run.exitCode, 0) << run.err;
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(QByteArray::fromStdString(run.out), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        ASSERT_TRUE(document.isObject());
        stats_ = document.object();
    }
    void TearDown() override {
        // Closing the window and then handling events before destroying the app lets work queued
        // by the close run while the app still exists.
        if (frame_)
            frame_->close();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        app_.reset();
    }

    // The graph pane and the names pane painted in a display mode.
    std::multimap<int32_t, std::string> PaintRows(int32_t mode) {
        // The graph's display mode decides what the right pane draws. The names pane and the right
        // pane paint into separate canvases, and their texts are merged by row top.
        frame_->Graph().SetDisplayMode(mode);
        RecordingCanvas names;
        frame_->Names().Paint(names);
        RecordingCanvas graph;
        frame_->RightPane()->PaintOn(graph);
        std::multimap<int32_t, std::string> texts = TextsByTop(names);
        texts.merge(TextsByTop(graph));
        return texts;
    }

    // Rows are numbered from 1, matching the loops below, which compare line k - 1 of the JSON
    // with row k.
    int32_t RowTop(int32_t k) const { return frame_->Graph().Metrics().RowTop(k); }

    app_test::AppWorld world_;
    RecordingNotifier notifier_;
    ScriptedFileDialogs dialogs_;
    RecordingClipboard clipboard_;
    std::unique_ptr<ChronoscopeApp> app_;
    CSplitWindowFrame* frame_ = nullptr;
    std::string path_;
    QJsonObject stats_;
};

TEST_P(StatsDisplayTest, FiguresAreWhatTheDisplaysDraw) {
    // The version is written as lower-case hex without padding, so 0x520 becomes "0x520".
    EXPECT_EQ(stats_["kernel_version"].toString().toStdString(), StrFormat("0x%x", GetParam()));
    EXPECT_EQ(stats_["file"].toString().toStdString(), path_);
    const QJsonArray lines = stats_["lines"].toArray();
    ASSERT_GE(lines.size(), 3);

    // Rows in the window's order: the names pane labels row k with line k.
    const std::multimap<int32_t, std::string> stack = PaintRows(kModeStackUsage);
    for (int32_t k = 1; k <= lines.size(); ++k) {
        const QJsonObject line = lines[k - 1].toObject();
        SCOPED_TRACE(Latin1(line["name"].toString()));
        // The label is the name cut or padded to 18 characters, three spaces, then the handle as
        // eight hex digits; handle 0x1001 shows as "00001001".
        EXPECT_TRUE(HasText(stack, RowTop(k),
                            StrFormat("%-18.18s   %8.8x", Latin1(line["name"].toString()).c_str(),
                                      Hex(line["handle"]))));
        const QJsonValue figures = line["stack"];
        // Lines without stack figures are skipped. The percentage is used * 100 / size, or 0 when
        // size is 0; used 300 of 1200 gives 25.0.
        if (figures.isObject()) {
            const QJsonObject s = figures.toObject();
            const auto used = static_cast<uint32_t>(s["used"].toDouble());
            const auto size = static_cast<uint32_t>(s["size"].toDouble());
            EXPECT_TRUE(HasText(stack, RowTop(k), StackUsagePainter::FiguresText(used, size)));
            EXPECT_DOUBLE_EQ(s["percent"].toDouble(), size == 0 ? 0.0 : used * 100.0 / size);
        }
    }
    // No line exists past the JSON's count, so the JSON lists every line the window holds.
    EXPECT_EQ(frame_->Data().FindLineByKey(static_cast<int32_t>(lines.size()) + 1), nullptr);

    // The CPU Usage texts, "%3.2f%%" of the share, row by row.
    const std::multimap<int32_t, std::string> cpu = PaintRows(kModeCpuUsage);
    int shares = 0;
    for (int32_t k = 1; k <= lines.size(); ++k) {
        const QJsonValue share = lines[k - 1].toObject()["cpu_percent"];
        // Lines with a null cpu_percent draw no share and are skipped. A share of 12.5 must appear
        // as "12.50%" at that row's top, and at least three rows must carry one.
        if (share.isNull())
            continue;
        ++shares;
        EXPECT_TRUE(HasText(cpu, RowTop(k), StrFormat("%3.2f%%", share.toDouble()))) << "row " << k;
    }
    EXPECT_GT(shares, 2);
}

TEST_P(StatsDisplayTest, ResourceRowsAreTheResourceUsageBars) {
    const QJsonArray resources = stats_["resources"].toArray();
    EventTrace& trace = *app_->Session().trace();
    MemUsageView view;
    // A Resource Usage view is fed directly from the loaded trace and painted off screen. Kernels
    // older than its first supported release must give an empty resources array.
    view.SetData(trace.kernelVersion(), trace.resourceUsage());
    view.SetClientHeight(4000);
    RecordingCanvas canvas;
    view.PaintBars(canvas, 1000);
    const std::multimap<int32_t, std::string> texts = TextsByTop(canvas);
    if (KernelRelease{trace.kernelVersion()} < MemUsageView::kFirstKernel) {
        EXPECT_TRUE(resources.isEmpty());
        return;
    }
    int32_t k = 0;
    int bars = 0;
    // k counts every view row, including rows with index 0 that have no bar, so RowTop(k) stays
    // aligned. Resources are matched in order, and each name drops its first two characters.
    for (const MemUsageRowDef& row : view.rows()) {
        ++k;
        if (row.index == 0)
            continue;
        ASSERT_LT(bars, resources.size());
        const QJsonObject r = resources[bars++].toObject();
        EXPECT_EQ(r["name"].toString().toStdString(), std::string(row.name).substr(2));
        const auto used = static_cast<uint32_t>(r["used"].toDouble());
        const auto total = static_cast<uint32_t>(r["total"].toDouble());
        const auto peak = static_cast<uint32_t>(r["peak"].toDouble());
        EXPECT_TRUE(HasText(texts, view.RowTop(k), StackUsagePainter::FiguresText(used, total)))
            << row.name;
        // The peak text "(N)" is checked only when the peak is at least 1.
        if (peak >= 1) {
            EXPECT_TRUE(HasText(texts, view.RowTop(k), StrFormat("(%i)", static_cast<int>(peak))));
        }
    }
    EXPECT_EQ(bars, resources.size());
}

TEST_P(StatsDisplayTest, ProfileLinesAreTheProfileDisplays) {
    const ProfileModeView& mode = frame_->Profile();
    // A capture without frames must give a null "profile".
    if (!mode.View().HasFrames()) {
        EXPECT_TRUE(stats_["profile"].isNull());
        return;
    }
    const QJsonObject profile = stats_["profile"].toObject();
    EXPECT_EQ(profile["frames"].toInt(), static_cast<int>(mode.View().FrameCount()));
    const QJsonArray lines = profile["lines"].toArray();
    const std::vector<ProfileLine> drawn = mode.DrawnLines();
    ASSERT_EQ(lines.size(), static_cast<qsizetype>(drawn.size()));
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const QJsonObject line = lines[static_cast<qsizetype>(i)].toObject();
        SCOPED_TRACE(drawn[i].name);
        // Each drawn name must start with the JSON name. The figures for frame -1 must equal
        // "percent" and "seconds", and those for each frame f must equal frame_percent[f].
        EXPECT_EQ(drawn[i].name.rfind(Latin1(line["name"].toString()), 0), 0u);
        EXPECT_DOUBLE_EQ(line["percent"].toDouble(), mode.View().Percent(-1, drawn[i].column));
        EXPECT_DOUBLE_EQ(line["seconds"].toDouble(), mode.View().Seconds(-1, drawn[i].column));
        const QJsonArray frames = line["frame_percent"].toArray();
        ASSERT_EQ(frames.size(), profile["frames"].toInt());
        for (int f = 0; f < frames.size(); ++f)
            EXPECT_DOUBLE_EQ(frames[f].toDouble(), mode.View().Percent(f, drawn[i].column));
    }
}

// `kvotool errors` prints the rows the Event Error window draws.
TEST_P(StatsDisplayTest, ErrorsCommandPrintsTheErrorWindowsRows) {
    const testing::ProgramRun run = testing::RunProgram(testing::kKvotool, {"errors", path_},
                                                        JoinPath(world_.home(), "stderr.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_TRUE(frame_->Action(kTlCmdErrorWindow)->isEnabled());
    // The command must be enabled; issuing it opens the Event Error window. Each row is joined
    // with a line break, the command is issued again, and the tool's output must equal that text
    // exactly and contain the header.
    frame_->Command(kTlCmdErrorWindow);
    ASSERT_NE(frame_->ErrorWindow(), nullptr);
    std::string drawn;
    for (const ErrorRow& row : frame_->ErrorWindow()->Rows())
        drawn += row.text + "\n";
    frame_->Command(kTlCmdErrorWindow);
    EXPECT_EQ(run.out, drawn);
    EXPECT_NE(run.out.find(ErrorList::kHeaderText), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel,
                         StatsDisplayTest,
                         ::testing::ValuesIn(testing::kSimulatedKernels),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             // Each instance is named after its kernel in hex, so 0x431 becomes
                             // Kernel431.
                             return StrFormat("Kernel%x", info.param);
                         });

}  // namespace
}  // namespace kvo
