// The CPU and Stack Usage adapters of the graph pane's mode interface.

#include "viewer/timeline/usage_mode_views.h"

#include <gtest/gtest.h>

#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// Gives figures only for handle 1: `used` bytes of 2000, reliable. There are no LSR figures, and
// the system stack has default figures.
class OneTask : public StackFigureSource {
  public:
    std::optional<TaskStackFigures> TaskFigures(uint32_t handle) override {
        if (handle != 1)
            return std::nullopt;
        TaskStackFigures t;
        t.stack = StackFigures{used, 2000, true};
        return t;
    }
    std::optional<StackFigures> LsrFigures(uint32_t) override { return std::nullopt; }
    StackFigures SystemStackFigures() override { return {}; }
    // Public so a test can change it between paints.
    uint32_t used = 1250;
};

EVENT_LIST_TYPE TaskLine() {
    EVENT_LIST_TYPE line;
    line.lineKind = kLineTask;
    line.handle = 1;
    line.share = 50.0f;
    return line;
}

// Counts the paints begun over its lines.
class CountingHost : public StackPaintHost {
  public:
    void BeginStackPaint() override { ++begins; }
    const std::vector<EVENT_LIST_TYPE>& StackLines() override { return lines; }
    std::vector<EVENT_LIST_TYPE> lines = {TaskLine()};
    int begins = 0;
};

constexpr Rect kBand{0, 0, 700, 36};
constexpr Rect kRow{0, 40, 700, 58};

// The header text is read from the band of the last DrawAxis. With 610 pixels the bar starts at
// 70, so x 320 is 250 of 500 pixels, giving 50.0.
TEST(UsageModeViews, CpuRowAxisAndPointerText) {
    CpuModeView view;
    RecordingCanvas canvas;
    view.DrawRow(canvas, kRow, TaskLine());
    EXPECT_NE(canvas.FindText("50.00%"), nullptr);
    view.DrawAxis(canvas, Rect{0, 0, 610, 36});
    EXPECT_NE(canvas.FindText("100%"), nullptr);
    // The pointer text uses the band of the last paint: 500 pixels for 100 %.
    EXPECT_EQ(view.HeaderText(320, 5), " CPU Usage Percent 50.0                     ");
}

// BeginStackPaint runs at the first row of a paint, and the axis closes that paint, so the scale
// comes from the host's lines before any bar is drawn. 1250 used gives a byte scale of 1300, and
// 2260 gives 2300.
TEST(UsageModeViews, StackScaleOncePerPaintBeforeTheRows) {
    OneTask source;
    CountingHost host;
    // References to the host's members, read after the view has called into it.
    const std::vector<EVENT_LIST_TYPE>& lines = host.lines;
    const int& begins = host.begins;
    StackModeView view(source, host);
    view.SetStackInBytes(true);
    RecordingCanvas canvas;
    view.DrawRow(canvas, kRow, lines[0]);
    view.DrawRow(canvas, kRow, lines[0]);
    view.DrawAxis(canvas, kBand);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(view.Painter().scaleMaximum(), 1300);
    EXPECT_NE(canvas.FindText("1300"), nullptr);
    // At x 375 the value is 250 of 500 pixels past the bar start at 125, which is half of 1300.
    EXPECT_EQ(view.HeaderText(375, 5),
              " Stack Usage   650 bytes  s=shared stack    dim bars indicate questionable HWMs    "
              "          ");

    // The next paint sees new figures.
    source.used = 2260;
    RecordingCanvas next;
    view.DrawRow(next, kRow, lines[0]);
    view.DrawAxis(next, kBand);
    EXPECT_EQ(begins, 2);
    EXPECT_EQ(view.Painter().scaleMaximum(), 2300);
    // A paint without rows still starts (and ends) one.
    view.DrawAxis(next, kBand);
    EXPECT_EQ(begins, 3);

    view.SetStackInBytes(false);
    EXPECT_FALSE(view.Painter().stackInBytes());
}

}  // namespace
}  // namespace kvo
