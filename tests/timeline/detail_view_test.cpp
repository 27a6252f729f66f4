/*
 * Tests the detail window's two static steps. Lines asks an EventDetailSource for the text of one
 * record and falls back to a fixed two-line hint. Paint then draws the chosen lines as
 * fixed-height rows on a canvas.
 */
#include "viewer/timeline/detail_view.h"

#include <gtest/gtest.h>

#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// Describes record 5 only.
class FifthRecord final : public EventDetailSource {
  public:
    std::vector<std::string> EventDetail(int32_t index, const EVENT_LIST_TYPE&) override {
        // Only index 5 gets real text. Every other index gets a single empty line, which Lines
        // treats as having nothing to show.
        return index == 5 ? std::vector<std::string>{"Time    1.0", "Name    Task", "", "late"}
                          : std::vector<std::string>{""};
    }
};

TEST(DetailView, HintWithoutAnEvent) {
    EVENT_LIST_TYPE line;
    FifthRecord text;
    const std::vector<std::string> hint{"    Detail Window", "Move cursor near event."};
    // The hint replaces the detail for index -1, a null line, a null source, or text whose first
    // line is empty. For record 5 all four lines are returned, including those after the empty
    // one.
    EXPECT_EQ(DetailView::Lines(&text, -1, &line), hint);
    EXPECT_EQ(DetailView::Lines(&text, 5, nullptr), hint);
    EXPECT_EQ(DetailView::Lines(&text, 4, &line), hint);  // empty first line
    EXPECT_EQ(DetailView::Lines(nullptr, 5, &line), hint);
    EXPECT_EQ(DetailView::Lines(&text, 5, &line).size(), 4u);
}

TEST(DetailView, PaintsRowsUntilAnEmptyLine) {
    RecordingCanvas canvas;
    DetailView::Paint(canvas, {"Time    1.0", "Name    Task", "", "late"});
    ASSERT_EQ(canvas.Texts(), (std::vector<std::string>{"Time    1.0", "Name    Task"}));
    // Rows are 18 pixels high and span x from 2 to 243, in Courier 12 medium over a transparent
    // background. Drawing stops at the first empty line, and 12 lines yield only 9 rows.
    EXPECT_EQ(canvas.Calls()[0].rect, (Rect{2, 0, 243, 18}));
    EXPECT_EQ(canvas.Calls()[1].rect, (Rect{2, 18, 243, 36}));
    EXPECT_EQ(canvas.Calls()[1].font, (Font{"Courier", 12, kFontWeightMedium}));
    EXPECT_EQ(canvas.Calls()[1].backgroundMode, BackgroundMode::kTransparent);
    RecordingCanvas nine;
    DetailView::Paint(nine, std::vector<std::string>(12, "x"));
    EXPECT_EQ(nine.Texts().size(), 9u);
}

}  // namespace
}  // namespace kvo
