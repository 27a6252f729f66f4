/*
 * Tests MemMapView against a MemoryMapModel holding a few regions. The view draws an upper band of
 * address segments and a magnifier over it, and the magnifier picks the range shown in the lower
 * band. The tests cover layout, zoom, dragging, placing the reference, hit testing, the detail and
 * status text, double-click dump requests and painting on a RecordingCanvas. Each fixture test
 * starts from SetUp's four regions, built without MPU mode at a 1200x760 client size. Most pixel
 * numbers below come from that size: the bands are inset 8 pixels, and segments stand 14 pixels
 * apart.
 */
#include "viewer/memmap/memmap_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/text_layout_checks.h"
#include "viewer/memmap/region_type.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

// kA and kB are 1 MB apart, and that gap puts their areas in separate upper-band segments.
constexpr uint32_t kA = 0x20000000;
constexpr uint32_t kB = 0x20100000;
constexpr uint32_t kTask = 0x400001;

// Two 4 KB areas 1 MB apart, so two segments, in a 1200-pixel wide window.
class ViewTest : public ::testing::Test {
  protected:
    // The fourth AddRegion argument reappears as a dump request's value for StackOne and in the
    // MPU alignment message. The fifth argument sets the region's kind.
    void SetUp() override {
        model.AddRegion(kA, 0x1000, 0, 0, 0x200000, "SDAR");
        model.AddRegion(kA + 0x100, 0x100, 0, 0, kTask, "TaskOne");
        model.AddRegion(kA + 0x400, 0x200, 0, kA + 0x500, 0x41000, "StackOne");
        model.AddRegion(kB, 0x1000, 0, 0, 0x100000, "ADAR");
        // Build also resets the client size, so a test that adds regions and calls Build again
        // gets the same 1200x760 layout.
        Build(false);
    }
    // The same mpu flag feeds both of BuildModel's boolean arguments. A test that adds regions
    // after SetUp must call this again before the new regions show.
    void Build(bool mpu) {
        uint32_t flag = 0;
        model.BuildModel(flag, mpu, mpu);
        view.SetClientSize(1200, 760);
    }
    // The cap of 100 presses keeps the loop finite if ZoomOutEnabled stayed true.
    void ShowEverything() {
        for (int i = 0; i < 100 && view.ZoomOutEnabled(); ++i)
            view.ZoomOutButton();
    }
    // Drags the magnifier's right edge to x.
    void DragRightEdgeTo(int x) {
        const Rect mag = view.MagnifierRect();
        // ASSERT_EQ returns from this helper only, not from the test, so a failed grab still lets
        // the calling test run on.
        ASSERT_EQ(view.ButtonDown(mag.right, 200), MemMapDrag::kRightEdge);
        view.MouseMove(x, 200, true);
        view.ButtonUp();
    }
    MemoryMapModel model;
    MemMapView view{model};
};

TEST_F(ViewTest, UpperBandSegmentsShareOneScaleAndStand14PixelsApart) {
    const auto& segs = view.UpperSegments();
    ASSERT_EQ(segs.size(), 2u);
    const double bpp = (0x2000 - 1) / 1170.0;  // band 1184 wide less one gap
    EXPECT_DOUBLE_EQ(view.UpperBytesPerPixel(), bpp);
    EXPECT_DOUBLE_EQ(segs[0].left, 8.0);
    EXPECT_NEAR(segs[0].right, 8 + 0x1000 / bpp, 1e-9);
    EXPECT_DOUBLE_EQ(segs[1].left, segs[0].right + 14);
    EXPECT_LE(segs[1].right, 1192.0);
    EXPECT_EQ(view.UpperBand(), (Rect{8, 185, 1192, 260}));
    EXPECT_EQ(view.LowerBand(), (Rect{8, 500, 1192, 575}));
}

// Segment 0 is about 585 pixels wide, so quarter = 585 / 4 = 146 after int truncation. The
// magnifier spans about x 154 to 447 and reaches 15 pixels above and below the upper band. The
// lower band's scale is the covered bytes spread over its 1184 pixels.
TEST_F(ViewTest, FirstMagnifierLeavesAQuarterOfSegmentZeroOnEachSide) {
    const auto& s = view.UpperSegments()[0];
    const int quarter = static_cast<int>(s.right - s.left) / 4;
    EXPECT_DOUBLE_EQ(view.MagnifierLeft(), s.left + quarter);
    EXPECT_DOUBLE_EQ(view.MagnifierRight(), s.right - quarter);
    const Rect mag = view.MagnifierRect();
    EXPECT_EQ(mag.top, 170);
    EXPECT_EQ(mag.bottom, 275);
    // The range follows the segment's own scale.
    const double segBpp = 0xFFF / (s.right - s.left);
    EXPECT_NEAR(view.RangeStart(), kA + segBpp * quarter, 1e-6);
    EXPECT_NEAR(view.BytesCovered(), view.UpperBytesPerPixel() * (s.right - s.left - 2 * quarter),
                1e-6);
    EXPECT_DOUBLE_EQ(view.LowerBytesPerPixel(), view.BytesCovered() / 1184);
    EXPECT_EQ(view.GripWidth(), 5);
}

// A right edge at x 1000 crosses the gap into segment 1, so the lower band gets two parts. The
// 14-pixel gap is stretched by 1184 / magnifier width: a 592-pixel magnifier would make a 28-pixel
// gap below. Each part's width is its byte size over the lower band's bytes per pixel.
TEST_F(ViewTest, LowerBandPartsStandScaledGapApart) {
    DragRightEdgeTo(1000);  // the magnifier now spans into the second segment
    const auto& lower = view.LowerSegments();
    ASSERT_EQ(lower.size(), 2u);
    const double magWidth = view.MagnifierRight() - view.MagnifierLeft();
    EXPECT_DOUBLE_EQ(lower[0].left, 8.0);
    EXPECT_NEAR(lower[1].left - lower[0].right, 14 * 1184 / magWidth, 1e-9);
    EXPECT_EQ(lower[1].start, kB);
    EXPECT_NEAR(lower[0].right - lower[0].left, (lower[0].size) / view.LowerBytesPerPixel(), 1e-9);
}

// Zoom in moves each end inward by a quarter of the covered bytes C, which leaves C / 2. Zoom out
// then widens by a quarter of that new coverage, so the start ends at start + C / 4 - C / 8 rather
// than at its first value.
TEST_F(ViewTest, ZoomButtonsStepByAQuarterOfTheCoveredBytes) {
    const double start = view.RangeStart();
    const double end = view.RangeEnd();
    const double step = view.BytesCovered() * 0.25;
    view.ZoomInButton();
    EXPECT_DOUBLE_EQ(view.RangeStart(), start + step);
    EXPECT_DOUBLE_EQ(view.RangeEnd(), end - step);
    const double covered = view.BytesCovered();
    view.ZoomOutButton();
    EXPECT_DOUBLE_EQ(view.RangeStart(), start + step - covered * 0.25);
}

// The 200-press cap bounds the loop. Zoom in turns off once the lower band shows under 0.05 bytes
// per pixel, and the range never collapses. A press while it is off changes nothing, and one zoom
// out turns it back on.
TEST_F(ViewTest, ZoomInStopsBelowOneTwentiethByteAPixel) {
    int presses = 0;
    while (view.ZoomInEnabled() && presses < 200) {
        view.ZoomInButton();
        ++presses;
    }
    EXPECT_FALSE(view.ZoomInEnabled());
    EXPECT_LT(view.LowerBytesPerPixel(), 0.05);
    EXPECT_LT(view.RangeStart(), view.RangeEnd());
    const double start = view.RangeStart();
    view.ZoomInButton();
    EXPECT_EQ(view.RangeStart(), start);
    view.ZoomOutButton();
    EXPECT_TRUE(view.ZoomInEnabled());
}

// Zooming out clamps to the first byte of segment 0 and the last byte of segment 1 (kB + 0xFFF).
// The magnifier then fills the whole band from x 8 to 1192.
TEST_F(ViewTest, ZoomOutStopsAtTheFirstSegmentStart) {
    for (int i = 0; i < 100; ++i)
        view.ZoomOutButton();
    EXPECT_DOUBLE_EQ(view.RangeStart(), kA);
    EXPECT_DOUBLE_EQ(view.RangeEnd(), kB + 0xFFF);
    EXPECT_FALSE(view.ZoomOutEnabled());
    EXPECT_NEAR(view.MagnifierRight(), 1192.0, 1e-9);
    EXPECT_NEAR(view.MagnifierLeft(), 8.0, 1e-9);
}

TEST_F(ViewTest, ZoomKeepsTheReferenceAtItsPlace) {
    // Point (300, 530) lies inside the lower band, so this sets a reference there rather than
    // moving the magnifier.
    view.SetReference(300, 530);  // lower band
    ASSERT_TRUE(view.Reference().has_value());
    const double x = *view.ReferenceXLower();
    view.ZoomInButton();
    view.ZoomInButton();
    ASSERT_TRUE(view.ReferenceXLower().has_value());
    // The reference stays within one pixel through two zoom-ins and a zoom-out, so zooming pivots
    // on the reference.
    EXPECT_NEAR(*view.ReferenceXLower(), x, 1.0);
    view.ZoomOutButton();
    EXPECT_NEAR(*view.ReferenceXLower(), x, 1.0);
}

// y 100 lies above the magnifier's reach, so the wheel is refused. y 430 and y 650 lie above and
// below the lower band (500 to 575) and are accepted. Each 120-unit notch moves the start by a
// twelfth of the coverage at that moment: inward for positive, outward for negative.
TEST_F(ViewTest, WheelZoomsOnlyNearTheLowerBand) {
    const double start = view.RangeStart();
    EXPECT_FALSE(view.Wheel(600, 100, 120));
    EXPECT_EQ(view.RangeStart(), start);
    const double step = view.BytesCovered() / 12;
    EXPECT_TRUE(view.Wheel(600, 430, 120));
    EXPECT_DOUBLE_EQ(view.RangeStart(), start + step);
    const double covered = view.BytesCovered();
    EXPECT_TRUE(view.Wheel(600, 650, -120));
    EXPECT_DOUBLE_EQ(view.RangeStart(), start + step - covered / 12);
}

TEST_F(ViewTest, ReferenceInTheLowerBandSnapsToANearBoundary) {
    ShowEverything();
    // The lambda returns -1 when TaskOne has no display entry, and ASSERT_GT then stops the test
    // before the pixel math.
    const auto startX = [&] {
        for (const DisplayEntry& e : model.DisplayList())
            if (e.region.name == "TaskOne")
                return e.region.lower.left;
        return -1;
    }();
    ASSERT_GT(startX, 8);
    // A click 3 pixels right of TaskOne's left edge snaps the reference to its start address, kA +
    // 0x100.
    view.SetReference(startX + 3, 560);
    EXPECT_EQ(view.Reference(), kA + 0x100);
    // Far from every boundary: the pointer's own address.
    view.SetReference(startX + 60, 560);
    const auto hit = view.AddressUnderPoint(startX + 60, 560);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(view.Reference(), hit->address);
    // Outside both bands: removed.
    view.SetReference(600, 400);
    EXPECT_FALSE(view.Reference().has_value());
}

// x 900 lies in segment 1, which starts near x 607. The magnifier is centred there at its old
// width, and its range moves past kB. At x 1190 a centred magnifier would pass the band's right
// end at 1192, so it is pushed back inside.
TEST_F(ViewTest, ReferenceInTheUpperBandCentresTheMagnifier) {
    const double width = view.MagnifierRight() - view.MagnifierLeft();
    view.SetReference(900, 200);
    EXPECT_NEAR((view.MagnifierLeft() + view.MagnifierRight()) / 2, 900, 1e-9);
    EXPECT_NEAR(view.MagnifierRight() - view.MagnifierLeft(), width, 1e-9);
    EXPECT_EQ(view.Reference(), view.AddressUnderPoint(900, 200)->address);
    EXPECT_GE(view.RangeStart(), kB);
    // Near the band's end it is kept inside.
    view.SetReference(1190, 200);
    EXPECT_DOUBLE_EQ(view.MagnifierRight(), 1192.0);
}

// y 530 is inside the lower band (scroll), and y 440 and 640 lie just outside it (zoom). Inside
// the magnifier, or 10 pixels above its top at 170, is a move. Edge grabs reach 12 pixels outside
// the edge and 5 inside. 13 pixels out, or y 100, starts nothing.
TEST_F(ViewTest, ButtonDownPicksTheDrag) {
    const Rect mag = view.MagnifierRect();
    struct Case {
        int x, y;
        MemMapDrag drag;
    };
    const Case cases[] = {
        {600, 530, MemMapDrag::kScroll},
        {600, 440, MemMapDrag::kZoom},
        {600, 640, MemMapDrag::kZoom},
        {(mag.left + mag.right) / 2, 200, MemMapDrag::kMove},
        {(mag.left + mag.right) / 2, 160, MemMapDrag::kMove},  // above, within 14
        {mag.left - 12, 200, MemMapDrag::kLeftEdge},
        {mag.left + 5, 200, MemMapDrag::kLeftEdge},
        {mag.right + 12, 200, MemMapDrag::kRightEdge},
        {mag.right + 13, 200, MemMapDrag::kNone},
        {600, 100, MemMapDrag::kNone},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.ButtonDown(c.x, c.y), c.drag) << c.x << "," << c.y;
        // ButtonUp clears the drag so each case starts from the idle state.
        view.ButtonUp();
    }
}

TEST_F(ViewTest, DragsKeepTheMagnifierInsideTheBand) {
    const double width = view.MagnifierRight() - view.MagnifierLeft();
    const Rect mag = view.MagnifierRect();
    view.ButtonDown((mag.left + mag.right) / 2, 200);
    // A move far past the left end clamps the magnifier at x 8 at its old width, so the range
    // starts at kA.
    view.MouseMove(-2000, 200, true);
    view.ButtonUp();
    EXPECT_DOUBLE_EQ(view.MagnifierLeft(), 8.0);
    EXPECT_DOUBLE_EQ(view.MagnifierRight() - view.MagnifierLeft(), width);
    EXPECT_DOUBLE_EQ(view.RangeStart(), kA);
    // The left edge cannot pass the right edge.
    const Rect m2 = view.MagnifierRect();
    view.ButtonDown(m2.left, 200);
    view.MouseMove(5000, 200, true);
    view.ButtonUp();
    // Dragging the left edge past the right edge stops it one pixel short.
    EXPECT_DOUBLE_EQ(view.MagnifierLeft(), view.MagnifierRight() - 1);
    EXPECT_EQ(view.ZoomInEnabled(), view.LowerBytesPerPixel() > 1);
}

// Dragging 100 pixels left shows later addresses. The start moves by about 100 times the lower
// band's bytes per pixel, snapped to a multiple of 4, hence the 4-byte tolerance.
TEST_F(ViewTest, ScrollDragShiftsTheRangeAgainstThePointer) {
    view.ZoomInButton();
    const double start = view.RangeStart();
    const double bpp = view.LowerBytesPerPixel();
    view.ButtonDown(600, 530);
    view.MouseMove(500, 530, true);  // 100 pixels left: later addresses
    view.ButtonUp();
    const double moved = view.RangeStart() - start;
    EXPECT_NEAR(moved, 100 * bpp, 4.0);
    EXPECT_EQ(std::fmod(moved, 4.0), 0.0);
}

TEST_F(ViewTest, AddressUnderPointInBothBands) {
    // x 8 is the left end of segment 0, so the upper band maps it to kA.
    const auto up = view.AddressUnderPoint(8, 200);
    ASSERT_TRUE(up.has_value());
    EXPECT_EQ(up->address, kA);
    EXPECT_EQ(up->band, 1);
    EXPECT_EQ(up->segment, 0u);
    const auto& segs = view.UpperSegments();
    // Five pixels past segment 0's right end falls in the 14-pixel gap, which maps to no address.
    EXPECT_FALSE(view.AddressUnderPoint(static_cast<int>(segs[0].right) + 5, 200).has_value());
    const auto second = view.AddressUnderPoint(static_cast<int>(segs[1].left) + 1, 250);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->segment, 1u);
    EXPECT_EQ(second->address % 4, 0u);
    const auto low = view.AddressUnderPoint(8, 520);
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(low->band, 2);
    // In the lower band the leftmost pixel gives the range start, truncated to a 4-byte boundary
    // like every address returned.
    EXPECT_EQ(low->address, static_cast<uint32_t>(view.RangeStart()) & ~3u);
    EXPECT_FALSE(view.AddressUnderPoint(600, 400).has_value());
}

// Outside the bars the text is a three-line prompt. The lower bar starts at y 550 per the
// assertion below. There, TaskOne's end is start + size - 1 = 0x200001ff. At y 530, above the bar,
// the view reports an empty region.
TEST_F(ViewTest, DetailTextForAreasGapsAndOutside) {
    EXPECT_EQ(view.DetailText(600, 400),
              (std::vector<std::string>{"    Detail Window", "Move cursor inside the bars.", ""}));
    EXPECT_EQ(view.DetailText(600, 100)[0], "    Detail Window");
    EXPECT_EQ(view.DetailText(600, 700)[1], "Move cursor inside the bars.");
    // The bottom bar of segment 0 under TaskOne.
    ShowEverything();
    const auto& list = model.DisplayList();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [](const DisplayEntry& e) { return e.region.name == "TaskOne"; });
    ASSERT_NE(it, list.end());
    const RegionRect r = it->region.lower;
    ASSERT_GT(r.right, r.left);
    EXPECT_EQ(r.top, 550);
    EXPECT_EQ(
        view.DetailText(r.left, 560),
        (std::vector<std::string>{"TaskOne", "StartAddress 0x20000100", "EndAddress   0x200001ff",
                                  "Size         0x00000100", "", ""}));
    EXPECT_EQ(view.DetailText(r.left, 530),
              (std::vector<std::string>{"   No kvo objects in this Region", ""}));
}

// Priv's fourth argument, 0x200, shows up in the alignment error on the third detail line. In MPU
// mode the first display entry has no rectangle in the upper band.
TEST_F(ViewTest, DetailTextReportsMisalignedMpuRegions) {
    model.AddRegion(kA + 0x800, 0x100, 0, 0x200, 0x8000002, "Priv");
    Build(true);
    for (int i = 0; i < 30 && view.ZoomOutEnabled(); ++i)
        view.ZoomOutButton();
    const auto& list = model.DisplayList();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [](const DisplayEntry& e) { return e.region.name == "Priv"; });
    ASSERT_NE(it, list.end());
    ASSERT_GT(it->region.lower.right, it->region.lower.left);
    const auto lines = view.DetailText(it->region.lower.left, 510);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "  ERROR: Not aligned on 0x200 boundary");
    // The data areas of the top bar give way to MPU regions.
    EXPECT_EQ(list.front().region.upper, RegionRect{});
}

TEST_F(ViewTest, AddressAndTaskLines) {
    // Until the pointer has moved, the address line is all blanks and 56 characters wide.
    EXPECT_EQ(view.AddressLine(), std::string(56, ' '));
    view.MouseMove(8, 200, false);
    EXPECT_EQ(view.AddressLine(), "       Current Address 0x20000000                  ");
    view.SetReference(8, 200);
    view.MouseMove(static_cast<int>(view.UpperSegments()[0].right) - 1, 200, false);
    // With the reference at kA, the line adds a delta of current - kA after the current address.
    const uint32_t current =
        view.AddressUnderPoint(static_cast<int>(view.UpperSegments()[0].right) - 1, 200)->address;
    EXPECT_EQ(view.AddressLine(), StrFormat("       Current Address 0x%8.8x  Delta 0x%8.8x     ",
                                            current, current - kA));
    view.SetEnvironment(MemMapEnvironment{0x520, 0, "IdleTask"});
    EXPECT_EQ(view.TaskLine(), "       Current Task    IdleTask                     ");
    EXPECT_EQ(MemMapView::WindowTitle(), "Memory Map Overview   (v5.2.0.035)");
}

// (300, 530) lies in the lower band but in no region, so the request is an unknown area. The zero
// setting is replaced by 500 and the swap is flagged. The 500 bytes are centred on the clicked
// address: start = address - 250. With a null target, the buffer holds at least size + 4 bytes and
// checks as a counting fill.
TEST_F(ViewTest, DoubleClickOutsideEveryAreaOpensAnUnknownDump) {
    int32_t setting = 0;
    const auto hit = view.AddressUnderPoint(300, 530);
    const auto open = view.DoubleClick(300, 530, setting, nullptr);
    ASSERT_TRUE(open.has_value());
    EXPECT_TRUE(open->unknownLengthReplaced);
    EXPECT_EQ(setting, 500);
    const DumpRequest& r = open->request;
    EXPECT_EQ(r.name, "unknown");
    EXPECT_EQ(r.type, 0xFF000000u);
    EXPECT_EQ(r.areaEnd, 0xFFFFFFFFu);
    EXPECT_EQ(r.size, 500u);
    EXPECT_EQ(r.start, hit->address - 250);
    ASSERT_GE(r.buffer.size(), 504u);
    EXPECT_EQ(r.buffer[0], 0x00);
    EXPECT_EQ(r.buffer[3], 0x03);
    EXPECT_EQ(r.buffer[4], static_cast<uint8_t>(r.start + 4));
    // A valid setting is kept.
    setting = 64;
    // A nonzero setting is used as the size as it stands.
    EXPECT_FALSE(view.DoubleClick(300, 530, setting, nullptr)->unknownLengthReplaced);
    EXPECT_EQ(view.DoubleClick(300, 530, setting, nullptr)->request.size, 64u);
}

// Clicking a stack region dumps the whole area plus four more bytes: 0x200 + 4 = 0x204. areaEnd is
// start + 0x200 - 1, and value carries StackOne's fourth argument, kA + 0x500.
TEST_F(ViewTest, DoubleClickOnAStackReadsFourMoreBytes) {
    const auto& list = model.DisplayList();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [](const DisplayEntry& e) { return e.region.name == "StackOne"; });
    ASSERT_NE(it, list.end());
    int32_t setting = 500;
    const auto open = view.DoubleClick(it->region.lower.left, 560, setting, nullptr);
    ASSERT_TRUE(open.has_value());
    EXPECT_EQ(open->request.name, "StackOne");
    EXPECT_EQ(open->request.start, kA + 0x400);
    EXPECT_EQ(open->request.size, 0x204u);
    EXPECT_EQ(open->request.areaEnd, kA + 0x5FF);
    EXPECT_EQ(open->request.value, kA + 0x500);
    // A point between the bands yields no request at all.
    EXPECT_FALSE(view.DoubleClick(600, 400, setting, nullptr).has_value());
}

// With the first environment field at 0x400, Paint draws only the two-line notice and fills no
// rectangles.
TEST_F(ViewTest, OldKernelsGetOnlyTheNotice) {
    view.SetEnvironment(MemMapEnvironment{0x400, 0, ""});
    RecordingCanvas canvas;
    view.Paint(canvas);
    EXPECT_EQ(canvas.Texts(),
              (std::vector<std::string>{"The Memory Map display is only",
                                        "available on kvo versions 4.1.0 and above."}));
    EXPECT_EQ(canvas.Count(DrawKind::kFillRect), 0u);
}

// At 2400 pixels wide, the lower band has room for TaskOne's name. The top bar of segment 0 is y
// 185 to 210 and the bottom bar starts at 235, both inside the upper band. The range-start label
// sits at y 168, just above the magnifier's top at 170. 20100FFC is the last 4-byte-aligned
// address of the second area.
TEST_F(ViewTest, PaintFillsAreasInTheirColoursAndBars) {
    view.SetClientSize(2400, 760);  // room for the task's name in the lower band
    ShowEverything();
    RecordingCanvas canvas;
    view.Paint(canvas);
    ASSERT_NE(canvas.FindText("Memory Map Overview (RAM)"), nullptr);
    EXPECT_EQ(canvas.FindText("Memory Map Overview (RAM)")->font.height, 20);
    // Drawn whole, not cut at the bottom of its box.
    EXPECT_NE(canvas.FindText("Memory Map Overview (RAM)")->flags & kTextNoClip, 0u);
    // The SDAR fills the top bar of segment 0 in the upper band.
    const auto sdar = canvas.FillsWithColor(Color::FromRgb(0xDDEEFE));
    ASSERT_FALSE(sdar.empty());
    EXPECT_EQ(sdar[0]->rect.top, 185);
    EXPECT_EQ(sdar[0]->rect.bottom, 210);
    EXPECT_EQ(sdar[0]->rect.left, 8);
    ASSERT_NE(canvas.FindText("SDAR"), nullptr);
    // The task control block: bottom bar, white text on blue.
    const auto task = canvas.FillsWithColor(Color::FromRgb(0x0000FF));
    ASSERT_FALSE(task.empty());
    EXPECT_EQ(task[0]->rect.top, 235);
    // The lower band names areas and writes their addresses vertically.
    const DrawCall* name = canvas.FindText("TaskOne");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->textColor, colors::kWhite);
    EXPECT_NE(canvas.FindText("20000100"), nullptr);
    EXPECT_EQ(canvas.FindText("20000100")->kind, DrawKind::kVerticalText);
    EXPECT_EQ(canvas.FindText("MPU Bar"), nullptr);
    // The magnifier's range labels.
    const DrawCall* startLabel = canvas.FindText("20000000");
    ASSERT_NE(startLabel, nullptr);
    EXPECT_EQ(startLabel->kind, DrawKind::kTextAt);
    EXPECT_EQ(startLabel->from, (Point{8, 168}));
    EXPECT_NE(canvas.FindText("20100FFC"), nullptr);
}

// Names and addresses are shown whole or not at all: a name longer than its
// area is left out, names of overlapping areas never cover each other, and
// the addresses stay inside the window wherever the magnifier stands.
TEST_F(ViewTest, EveryTextIsWholeAndApart) {
    // These add a tiny area, a name longer than its area, and two stack areas that overlap from kA
    // + 0x740 to kA + 0x77F.
    model.AddRegion(kA + 0x600, 0x20, 0, 0, 0x2000000, "free");
    model.AddRegion(kA + 0x640, 0x30, 0, 0, 0x400033, "Event Buffer");
    model.AddRegion(kA + 0x700, 0x80, 0, kA + 0x780, 0x41000, "StackTwo");
    model.AddRegion(kA + 0x740, 0x80, 0, kA + 0x7C0, 0x41000, "StackThree");
    for (const int width : {1200, 500}) {
        // Build resets the width to 1200, so SetClientSize must follow it to test the 500-pixel
        // window.
        Build(false);
        view.SetClientSize(width, 760);
        const Rect window{0, 0, width, 760};
        const auto faults = [&] {
            RecordingCanvas canvas;
            view.Paint(canvas);
            // The returned list names every text that is clipped, overlapping or outside the
            // window, so an empty list means no faults.
            return test::TextLayoutFaults(canvas, window, true);
        };
        const std::vector<std::string> none;
        EXPECT_EQ(faults(), none) << "first view at " << width;
        ShowEverything();
        EXPECT_EQ(faults(), none) << "everything at " << width;
        for (int i = 0; i < 6; ++i)
            view.ZoomInButton();
        EXPECT_EQ(faults(), none) << "zoomed in at " << width;
        // The magnifier, narrow now, at the window's left and right edges.
        for (const int to : {-5000, 5000}) {
            const Rect mag = view.MagnifierRect();
            view.ButtonDown((mag.left + mag.right) / 2, 200);
            view.MouseMove(to, 200, true);
            view.ButtonUp();
            EXPECT_EQ(faults(), none) << "magnifier at " << to << ", width " << width;
        }
    }
    // What fits is still shown: the names of the wide areas below.
    RecordingCanvas canvas;
    view.SetClientSize(2400, 760);
    ShowEverything();
    view.Paint(canvas);
    EXPECT_NE(canvas.FindText("SDAR"), nullptr);
    EXPECT_NE(canvas.FindText("TaskOne"), nullptr);
}

// Unpriv covers the first 0x800 bytes of segment 0, and the second environment field is 6. The MPU
// legend is drawn, and segment 0's top bar gets one fill spanning its full width. SDAR's usual
// colour never appears, because data areas give up the top bar in this mode.
TEST_F(ViewTest, MpuModeDrawsLegendAndBackgroundRegion) {
    model.AddRegion(kA, 0x800, 0, 0, 0x8000001, "Unpriv");
    Build(true);
    view.SetEnvironment(MemMapEnvironment{0x520, 6, ""});
    RecordingCanvas canvas;
    view.Paint(canvas);
    for (const char* text :
         {"MPU Bar", "Privileged", "Unprivileged", "Background", "Overlap", "Unmapped"}) {
        EXPECT_NE(canvas.FindText(text), nullptr) << text;
    }
    const Rect topBar{8, 185, static_cast<int>(view.UpperSegments()[0].right), 210};
    ASSERT_NE(canvas.FindFill(topBar), nullptr);
    EXPECT_EQ(canvas.FindFill(topBar)->color, Color::FromRgb(0x80FF80));
    // Data areas leave the top bar to the MPU regions.
    EXPECT_TRUE(canvas.FillsWithColor(Color::FromRgb(0xDDEEFE)).empty());
    EXPECT_FALSE(canvas.FillsWithColor(Color::FromRgb(0x4FB64D)).empty());
}

// A RAM-kind region spanning 0x10000 bytes on each side of kA turns on the all-RAM toggle.
// Toggling leaves the flag at 1, puts RAM first in the display list and keeps the range start.
TEST_F(ViewTest, AllRamAndMpuTogglesRebuildAroundTheSameRange) {
    model.AddRegion(kA - 0x10000, 0x20000, 0, 0, region_type::kRamRange, "RAM");
    model.AddRegion(kA + 0x800, 0x100, 0, 0, region_type::kMpuPrivileged, "Priv");
    Build(false);
    view.ZoomInButton();
    const double start = view.RangeStart();
    EXPECT_TRUE(view.AllRamEnabled());
    uint32_t flag = 1;
    view.ToggleAllRam(flag, false, false);
    EXPECT_EQ(flag, 1u);
    EXPECT_TRUE(view.AllRamChecked());
    EXPECT_EQ(model.DisplayList().front().region.name, "RAM");
    EXPECT_DOUBLE_EQ(view.RangeStart(), start);
    bool setting = false;
    // With MPU available, each call flips both the mode and the stored setting.
    view.ToggleMpuMode(flag, true, setting);
    EXPECT_TRUE(setting);
    EXPECT_TRUE(view.MpuChecked());
    view.ToggleMpuMode(flag, true, setting);
    EXPECT_FALSE(view.MpuChecked());
    setting = true;
    view.ToggleMpuMode(flag, false, setting);  // no MPU: mode and setting cleared
    EXPECT_FALSE(setting);
    EXPECT_FALSE(view.MpuChecked());
}

// With no regions, the view still makes one segment per band with a finite scale, so it never
// divides by an empty span. Zoom, reference and double-click calls still work, and a double-click
// still returns a request.
TEST(MemMapViewEmpty, EmptyModelShowsOneEmptySegment) {
    MemoryMapModel model;
    model.Rebuild(false);
    MemMapView view(model);
    view.SetClientSize(800, 600);
    RecordingCanvas canvas;
    view.Paint(canvas);
    ASSERT_EQ(view.UpperSegments().size(), 1u);
    EXPECT_EQ(view.LowerSegments().size(), 1u);
    EXPECT_TRUE(std::isfinite(view.LowerBytesPerPixel()));
    view.ZoomInButton();
    view.ZoomOutButton();
    view.SetReference(100, 200);
    int32_t setting = 0;
    EXPECT_TRUE(view.DoubleClick(100, 530, setting, nullptr).has_value());
}

}  // namespace
}  // namespace kvo
