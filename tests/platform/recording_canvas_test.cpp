/*
 * Checks the Rect and Color value types and RecordingCanvas. RecordingCanvas is a Canvas that
 * stores each drawing call as a DrawCall instead of drawing. Each call carries the state in force
 * at that moment: origin, font, text colour, background mode and clip. Tests then look calls up by
 * kind, text, colour or rectangle. Text sizes come from the font height alone, so layout can be
 * checked without real fonts.
 */
#include "viewer/platform/recording_canvas.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

// Rect is {left, top, right, bottom} with right and bottom exclusive, so x 30 or y 40 lie outside
// {10,20,30,40}, and a rect whose left equals its right is empty.
TEST(Rect, IntersectAndContainsUseExclusiveEdges) {
    const Rect r{10, 20, 30, 40};
    EXPECT_TRUE(r.Contains({10, 20}));
    EXPECT_FALSE(r.Contains({30, 20}));
    EXPECT_FALSE(r.Contains({10, 40}));
    EXPECT_EQ(r.Intersect({25, 35, 50, 50}), (Rect{25, 35, 30, 40}));
    EXPECT_EQ(r.Intersect({30, 20, 50, 50}), Rect{});  // touching edges share no pixel
    EXPECT_TRUE((Rect{5, 5, 5, 9}).IsEmpty());
}

TEST(Color, RoundTripsThroughRgbValue) {
    // FromRgb reads 0xRRGGBB with red in the high byte: 0x80FF80 gives 128, 255, 128.
    EXPECT_EQ(Color::FromRgb(0x80FF80), (Color{128, 255, 128}));
    EXPECT_EQ((Color{0, 0, 230}).ToRgb(), 0x0000E6u);
}

TEST(RecordingCanvas, KeepsGeometryColoursAndState) {
    RecordingCanvas canvas;
    // With the origin at y 36, the fill at logical y 36..60 is reported by DeviceRect as device y
    // 0..24.
    canvas.SetOrigin({0, 36});
    canvas.FillRect({0, 36, 500, 60}, Color{192, 192, 192});
    canvas.Draw3dEdge({0, 36, 500, 60}, colors::kWhite, Color{128, 128, 128});
    canvas.DrawLine({0, 60}, {500, 60}, colors::kBlack);
    canvas.InvertRect({40, 62, 41, 300});
    canvas.FillEllipse({7, 50, 13, 56}, Color{205, 0, 0});
    canvas.SetFont(Font{"Courier", 12, kFontWeightBold});
    canvas.SetTextColor(Color{0, 0, 230});
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    canvas.SetClipRect({0, 0, 100, 100});
    // Only this call falls between SetClipRect and ResetClip, so it alone is marked clipped; its
    // stored flags equal kTextVCenter alone, so kTextLeft contributes no bit.
    canvas.DrawTextInRect({2, 36, 2000, 54}, " Name", kTextLeft | kTextVCenter);
    canvas.ResetClip();
    canvas.DrawTextAt({70, 59}, "10%", kAnchorHCenter | kAnchorBottom);
    canvas.DrawVerticalText({100, 570}, "20000000");

    const auto& calls = canvas.Calls();
    // Of the fourteen calls made, the six state setters add no entry of their own, leaving eight
    // drawing calls.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[0].kind, DrawKind::kFillRect);
    EXPECT_EQ(calls[0].DeviceRect(), (Rect{0, 0, 500, 24}));
    EXPECT_EQ(calls[1].color, colors::kWhite);
    EXPECT_EQ(calls[1].dark, (Color{128, 128, 128}));
    EXPECT_EQ(calls[2].to, (Point{500, 60}));
    EXPECT_EQ(calls[3].kind, DrawKind::kInvertRect);

    // FindText matches part of a text: "Name" finds " Name" and "2000" finds the vertical
    // "20000000".
    const DrawCall* name = canvas.FindText("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->font.weight, kFontWeightBold);
    EXPECT_EQ(name->textColor, (Color{0, 0, 230}));
    EXPECT_EQ(name->backgroundMode, BackgroundMode::kTransparent);
    EXPECT_TRUE(name->clipped);
    EXPECT_EQ(name->flags, kTextVCenter);
    EXPECT_FALSE(canvas.FindText("10%")->clipped);
    EXPECT_EQ(canvas.FindText("10%")->flags, kAnchorHCenter | kAnchorBottom);
    EXPECT_EQ(canvas.FindText("2000")->kind, DrawKind::kVerticalText);
    EXPECT_EQ(canvas.FindText("missing"), nullptr);
    EXPECT_EQ(canvas.Texts(), (std::vector<std::string>{" Name", "10%", "20000000"}));
}

TEST(RecordingCanvas, FindersSelectByKindColourAndRectangle) {
    RecordingCanvas canvas;
    const Color task{0, 0, 230};
    canvas.FillRect({0, 2, 10, 8}, task);
    canvas.FillRect({20, 2, 30, 8}, colors::kWhite);
    canvas.FillEllipse({0, 0, 4, 4}, task);
    canvas.FrameRect({0, 2, 10, 8}, task);  // a frame is not a fill

    // FillsWithColor counts both the rectangle fill and the ellipse fill in that colour but not
    // the frame; FindFill needs the exact rectangle, so {1,2,30,8} matches nothing.
    EXPECT_EQ(canvas.FillsWithColor(task).size(), 2u);
    EXPECT_EQ(canvas.Count(DrawKind::kFillRect), 2u);
    EXPECT_EQ(canvas.CallsOfKind(DrawKind::kFrameRect).size(), 1u);
    ASSERT_NE(canvas.FindFill({20, 2, 30, 8}), nullptr);
    EXPECT_EQ(canvas.FindFill({20, 2, 30, 8})->color, colors::kWhite);
    EXPECT_EQ(canvas.FindFill({1, 2, 30, 8}), nullptr);
    canvas.Clear();
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(RecordingCanvas, MeasuresTextFromTheFontHeight) {
    struct Case {
        int32_t height;
        int32_t charWidth;
        int32_t ascent;
        int32_t descent;
    };
    // Height 12 gives 6-pixel characters, ascent 9 and descent 3; height 13 gives 7, 10 and 3;
    // heights of 1, 0 or below all give 1-pixel characters, ascent 1 and descent 0.
    const Case cases[] = {{12, 6, 9, 3}, {13, 7, 10, 3}, {1, 1, 1, 0}, {0, 1, 1, 0}, {-5, 1, 1, 0}};
    for (const Case& c : cases) {
        RecordingCanvas canvas;
        canvas.SetFont(Font{"Arial", c.height, kFontWeightNormal});
        SCOPED_TRACE(c.height);
        EXPECT_EQ(canvas.TextExtent("abcd").width, 4 * c.charWidth);
        const FontMetrics m = canvas.GetFontMetrics();
        EXPECT_EQ(m.ascent, c.ascent);
        EXPECT_EQ(m.descent, c.descent);
        EXPECT_EQ(m.height, m.ascent + m.descent);
        EXPECT_EQ(canvas.TextExtent("abcd").height, m.height);
        EXPECT_EQ(canvas.TextExtent("").width, 0);
    }
}

}  // namespace
}  // namespace kvo
