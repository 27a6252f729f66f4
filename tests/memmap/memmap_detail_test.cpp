/*
 * Tests for the memory map's hover detail (where it is placed and how its text is drawn) and for
 * the choice and placement of dump dialog slots.
 */
#include "viewer/memmap/memmap_detail.h"

#include <gtest/gtest.h>

#include "viewer/memmap/dump_slots.h"
#include "viewer/platform/recording_canvas.h"

namespace kvo {
namespace {

// The detail sits 20 px from the pointer. At (100,100) it goes right and below, giving (120,120).
// In the middle third it keeps the side chosen last, which after the move at (900,700) is left and
// above: 600 - 20 - 367 = 213. The left third brings it back right.
TEST(DetailPlacement, SideChangesOnlyInTheOuterThirds) {
    DetailPlacement p;
    const Size detail{367, 181};
    const Size frame{1200, 900};
    EXPECT_EQ(p.Place(Point{100, 100}, detail, frame), (Point{120, 120}));
    // Middle third: stays right of and below the pointer.
    EXPECT_EQ(p.Place(Point{600, 450}, detail, frame), (Point{620, 470}));
    // Right and bottom thirds: moves to the other side.
    EXPECT_EQ(p.Place(Point{900, 700}, detail, frame), (Point{900 - 20 - 367, 700 - 20 - 181}));
    EXPECT_EQ(p.Place(Point{600, 450}, detail, frame), (Point{600 - 20 - 367, 450 - 20 - 181}));
    EXPECT_FALSE(p.RightOfPointer());
    EXPECT_EQ(p.Place(Point{100, 450}, detail, frame).x, 120);
}

// The second row spans 18 to 36, one 18-pixel row below the first. The empty third string ends
// drawing, so "after" is never drawn.
TEST(DetailPaint, RowsOf18PixelsStopAtTheFirstEmptyLine) {
    RecordingCanvas canvas;
    PaintDetailText(canvas, {"name", "StartAddress 0x00000010", "", "after"});
    const auto calls = canvas.CallsOfKind(DrawKind::kTextInRect);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]->rect, (Rect{2, 18, 351, 36}));
    EXPECT_EQ(calls[1]->font, (Font{"Courier", 12, 500}));
}

// Slots 1 to 4 are handed out in order. With all four shown, Choose returns the slot after the one
// used last; a hidden slot is chosen first.
TEST(DumpSlots, LowestFreeOrHiddenSlotThenRoundRobin) {
    DumpSlots slots;
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(slots.Choose(), k);
        slots.Use(k);
    }
    // All four shown: the slot after the one used last.
    EXPECT_EQ(slots.Choose(), 1);
    slots.Use(1);
    EXPECT_EQ(slots.Choose(), 2);
    slots.Hide(3);
    EXPECT_EQ(slots.Choose(), 3);
    slots.Use(3);
    EXPECT_EQ(slots.Next(), 4);
}

// Each new dialog keeps y = 10 and its size, and steps 100 px to the right.
TEST(DumpSlots, NewDialogsStepRightByHundredPixels) {
    DumpSlots slots;
    EXPECT_EQ(slots.PlaceNew(Size{600, 400}), (Rect{100, 10, 700, 410}));
    EXPECT_EQ(slots.PlaceNew(Size{600, 400}), (Rect{200, 10, 800, 410}));
    EXPECT_EQ(slots.PlaceNew(Size{600, 400}), (Rect{300, 10, 900, 410}));
}

}  // namespace
}  // namespace kvo
