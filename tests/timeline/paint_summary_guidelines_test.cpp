// Vertical guidelines on a busy capture: one line in every pixel column that
// holds a task switch strictly inside the view, found by searching outwards
// from the last one, must match a check of every switch.

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "timeline_fixture.h"
#include "viewer/timeline/graph_pane.h"

namespace kvo {
namespace {

TEST(PaintSummaryGuidelines, OneLinePerColumnWithASwitch) {
    test::TraceFixture f;
    test::BuildSyntheticCapture(f, 30000, 12);
    TimelineGraphPane pane(f.Data());
    pane.Size(700, 300);
    f.Data().AssignRows(pane.filters());
    pane.SetGuidelines(false, true);
    const double first = f.Trace().firstTime();
    const double full = f.Trace().lastTime() - first;
    const double views[][2] = {{0.0, 1.0}, {0.3, 0.31}, {0.5, 0.5004}, {0.999, 1.2}};
    RowIndexCache& cache = pane.Cache();
    for (const auto& v : views) {
        pane.recomputeView(first + full * v[0], first + full * v[1]);
        RecordingCanvas canvas;
        pane.Paint(canvas);
        std::vector<int32_t> drawn;
        for (const DrawCall* c : canvas.CallsOfKind(DrawKind::kLine)) {
            if (c->color == timeline_colors::kGuideline && c->from.x == c->to.x)
                drawn.push_back(c->from.x);
        }
        const Rect row{0, 0, static_cast<int32_t>(pane.clientWidth()), 0};
        std::set<int32_t> expected;
        for (const int32_t j : cache.TaskSwitches(f.Data())) {
            const double t = f.Data().Record(j)->time;
            if (t > pane.viewStart() && t < pane.viewEnd())
                expected.insert(
                    static_cast<int32_t>(TimeToPixel(row, pane.viewStart(), pane.viewEnd(), t)));
        }
        EXPECT_EQ(drawn, std::vector<int32_t>(expected.begin(), expected.end())) << v[0];
        EXPECT_FALSE(drawn.empty()) << v[0];
    }
    // The compact times follow the switch records.
    const auto& switches = cache.TaskSwitches(f.Data());
    const auto& times = cache.TaskSwitchTimes(f.Data());
    ASSERT_EQ(times.size(), switches.size());
    for (std::size_t k = 0; k < switches.size(); k += 97)
        EXPECT_EQ(times[k], f.Data().Record(switches[k])->time);
}

}  // namespace
}  // namespace kvo
