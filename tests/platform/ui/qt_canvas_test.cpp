/*
 * Checks QtCanvas, the Canvas that draws through a QPainter, by painting into a white QImage and
 * reading the pixels back. Each Paint call builds a new painter and canvas and ends them before
 * the checks. The image then holds the finished drawing, and canvas state such as origin or clip
 * starts fresh in every Paint. The expected pixels pin the Canvas conventions: exclusive right and
 * bottom edges, line end points left out, frames inside their rectangle, inversion that a second
 * inversion undoes, and text placed by its anchor flags.
 */
#include "viewer/platform/ui/qt_canvas.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QPainter>

namespace kvo {
namespace {

// Opaque white; At forces the alpha byte, so this also matches paper pixels read from images with
// alpha.
constexpr QRgb kPaper = 0xFFFFFFFF;

// A white image and a canvas on it.
class QtCanvasTest : public ::testing::Test {
  protected:
    QtCanvasTest() : image_(120, 80, QImage::Format_RGB32) { image_.fill(kPaper); }

    // Runs the drawing on a fresh painter, which is ended before checking.
    template <typename Draw>
    void Paint(Draw draw) {
        // The painter ends when it leaves scope at the end of Paint, which finishes the drawing in
        // image_ before any pixel is read.
        QPainter painter(&image_);
        QtCanvas canvas(painter);
        draw(canvas);
    }
    // The alpha byte is forced to 0xFF so pixels compare equal to qRgb values, which are always
    // opaque.
    QRgb At(int x, int y) const { return image_.pixel(x, y) | 0xFF000000; }
    // The pixels of the colour inside the image, as a bounding rectangle.
    Rect Bounds(QRgb rgb) const {
        // Starts inverted, with left and top at the far side and right and bottom at 0, so a
        // colour that appears nowhere gives {width, height, 0, 0}, which differs from any real
        // box.
        Rect r{image_.width(), image_.height(), 0, 0};
        for (int y = 0; y < image_.height(); ++y) {
            for (int x = 0; x < image_.width(); ++x) {
                if (At(x, y) != rgb)
                    continue;
                // Grows the box to take in this pixel with exclusive right and bottom, as in Rect:
                // a single pixel at (5, 10) gives {5, 10, 6, 11}.
                r = Rect{std::min(r.left, x), std::min(r.top, y), std::max(r.right, x + 1),
                         std::max(r.bottom, y + 1)};
            }
        }
        return r;
    }
    // Counts pixels differing from rgb; with kPaper this is every pixel any drawing changed.
    int CountNot(QRgb rgb) const {
        int n = 0;
        for (int y = 0; y < image_.height(); ++y)
            for (int x = 0; x < image_.width(); ++x)
                n += At(x, y) != rgb;
        return n;
    }

    QImage image_;
};

const QRgb kTask = qRgb(0, 0, 230);

TEST_F(QtCanvasTest, FilledRectangleCoversExactlyItsPixels) {
    Paint([](Canvas& c) { c.FillRect({10, 20, 30, 25}, Color{0, 0, 230}); });
    EXPECT_EQ(Bounds(kTask), (Rect{10, 20, 30, 25}));
    // Exactly 20 * 5 = 100 changed pixels shows the fill covers its rectangle with no antialiased
    // rim.
    EXPECT_EQ(CountNot(kPaper), 20 * 5);
}

TEST_F(QtCanvasTest, OriginAndClipMoveAndLimitDrawing) {
    Paint([](Canvas& c) {
        c.SetOrigin({5, 100});
        EXPECT_EQ(c.Origin(), (Point{5, 100}));
        // Logical (10,110) minus the origin (5,100) lands at device (5,10); a fill 10 wide and 2
        // tall gives {5,10,15,12}.
        c.FillRect({10, 110, 20, 112}, Color{0, 0, 230});  // device (5, 10)
        // The clip is logical too: y 130..135 becomes device y 30..35, so of the red fill's
        // 120..140 only those rows remain.
        c.SetClipRect({0, 130, 200, 135});
        c.FillRect({10, 120, 20, 140}, Color{255, 0, 0});  // only y 130..134 survive
        c.ResetClip();
        c.SetOrigin({0, 0});
        // After ResetClip and with the origin back at 0, the green pixel lands at device (100,0)
        // unclipped.
        c.FillRect({100, 0, 101, 1}, Color{0, 128, 0});
    });
    EXPECT_EQ(Bounds(kTask), (Rect{5, 10, 15, 12}));
    EXPECT_EQ(Bounds(qRgb(255, 0, 0)), (Rect{5, 30, 15, 35}));
    EXPECT_EQ(At(100, 0), qRgb(0, 128, 0));
}

TEST_F(QtCanvasTest, InvertingTwiceRestoresThePixels) {
    Paint([](Canvas& c) {
        c.FillRect({0, 0, 60, 80}, Color{12, 34, 56});
        // The inverted rect straddles the fill's edge at x 60: inside the fill each channel
        // becomes 255 minus itself, and over white paper the result is black.
        c.InvertRect({50, 10, 70, 20});
    });
    EXPECT_EQ(At(55, 15), qRgb(255 - 12, 255 - 34, 255 - 56));
    EXPECT_EQ(At(65, 15), qRgb(0, 0, 0));
    EXPECT_EQ(At(49, 15), qRgb(12, 34, 56));
    EXPECT_EQ(At(70, 15), kPaper);
    // A second inversion in a new Paint restores both the filled and the paper pixels, so the
    // fill's bounds are the whole {0,0,60,80} again.
    Paint([](Canvas& c) { c.InvertRect({50, 10, 70, 20}); });
    EXPECT_EQ(At(55, 15), qRgb(12, 34, 56));
    EXPECT_EQ(At(65, 15), kPaper);
    EXPECT_EQ(Bounds(qRgb(12, 34, 56)), (Rect{0, 0, 60, 80}));
}

TEST_F(QtCanvasTest, InversionAlsoWorksOnImagesWithAlpha) {
    // With premultiplied ARGB, pixel is compared without At, so the inversion must also leave
    // alpha at 255.
    image_ = QImage(20, 20, QImage::Format_ARGB32_Premultiplied);
    image_.fill(qRgb(10, 20, 30));
    Paint([](Canvas& c) { c.InvertRect({0, 0, 10, 10}); });
    EXPECT_EQ(image_.pixel(5, 5), qRgb(245, 235, 225));
    Paint([](Canvas& c) { c.InvertRect({0, 0, 10, 10}); });
    EXPECT_EQ(image_.pixel(5, 5), qRgb(10, 20, 30));
}

TEST_F(QtCanvasTest, LinesLeaveOutTheirEndPoint) {
    struct Case {
        Point from, to;
        Rect covered;
    };
    // Horizontal and vertical lines cover from the start up to but not including the end point:
    // the line from x 100 to 0 at y 61 covers x 1..100 and leaves out x 0.
    const Case cases[] = {
        {{0, 60}, {100, 60}, {0, 60, 100, 61}},
        {{100, 61}, {0, 61}, {1, 61, 101, 62}},
        {{40, 5}, {40, 30}, {40, 5, 41, 30}},
        {{41, 30}, {41, 5}, {41, 6, 42, 31}},
    };
    for (const Case& k : cases) {
        image_.fill(kPaper);
        Paint([&](Canvas& c) { c.DrawLine(k.from, k.to, Color{0, 0, 230}); });
        EXPECT_EQ(Bounds(kTask), k.covered);
        // The pixel count equals the box area, so each line is exactly one pixel thick.
        EXPECT_EQ(CountNot(kPaper), k.covered.Width() * k.covered.Height());
    }
    image_.fill(kPaper);
    Paint([](Canvas& c) {
        // A line from a point to itself draws nothing.
        c.DrawLine({3, 3}, {3, 3}, Color{0, 0, 230});  // nothing
        c.DrawLine({10, 10}, {20, 30}, Color{0, 0, 230});
    });
    EXPECT_EQ(At(10, 10), kTask);
    EXPECT_EQ(At(3, 3), kPaper);
    const Rect diagonal = Bounds(kTask);
    // The diagonal is only bounded: it starts at (10,10) and stays within x 10..20 and y up to 30,
    // leaving its exact stepping open.
    EXPECT_GE(diagonal.left, 10);
    EXPECT_LE(diagonal.right, 21);
    EXPECT_LE(diagonal.bottom, 31);
}

TEST_F(QtCanvasTest, FramesAndEdgesLieJustInsideTheRectangle) {
    // Blue 254 keeps the light edge distinguishable from white paper.
    const QRgb light = qRgb(255, 255, 254);
    const QRgb dark = qRgb(128, 128, 128);
    Paint([](Canvas& c) {
        c.FillRect({0, 0, 50, 20}, Color{192, 192, 192});
        c.Draw3dEdge({0, 0, 50, 20}, Color{255, 255, 254}, Color{128, 128, 128});
        c.FrameRect({60, 30, 70, 40}, Color{0, 0, 230});
    });
    // Draw3dEdge puts light on the top row and left column inside the rect and dark on the bottom
    // row and right column: (48,0) light, (49,0) dark, (0,18) light, (0,19) dark; (1,1) keeps the
    // fill and x 50 stays paper.
    EXPECT_EQ(At(0, 0), light);
    EXPECT_EQ(At(48, 0), light);
    EXPECT_EQ(At(49, 0), dark);  // the dark edge owns the top-right corner
    EXPECT_EQ(At(0, 18), light);
    EXPECT_EQ(At(0, 19), dark);
    EXPECT_EQ(At(49, 19), dark);
    EXPECT_EQ(At(1, 1), qRgb(192, 192, 192));
    EXPECT_EQ(At(50, 0), kPaper);
    // The frame is a one-pixel border inside {60,30,70,40}: its bounds equal the rect, x 69 is its
    // last column and the centre stays paper.
    EXPECT_EQ(Bounds(kTask), (Rect{60, 30, 70, 40}));
    EXPECT_EQ(At(65, 35), kPaper);
    EXPECT_EQ(At(69, 35), kTask);
}

TEST_F(QtCanvasTest, EllipseStaysInsideItsBox) {
    const QRgb error = qRgb(205, 0, 0);
    // The centre (25,25) is filled, every red pixel lies inside the 11-pixel box, and the corner
    // pixel (20,20) stays paper.
    Paint([](Canvas& c) { c.FillEllipse({20, 20, 31, 31}, Color{205, 0, 0}); });
    EXPECT_EQ(At(25, 25), error);
    const Rect bounds = Bounds(error);
    EXPECT_GE(bounds.left, 20);
    EXPECT_GE(bounds.top, 20);
    EXPECT_LE(bounds.right, 31);
    EXPECT_LE(bounds.bottom, 31);
    EXPECT_EQ(At(20, 20), kPaper);  // corners stay free
}

TEST_F(QtCanvasTest, FocusRectangleIsDottedAndUndoneByRepeating) {
    // The focus rectangle alternates pixels along its border: (10,10) is inverted to black,
    // (11,10) left white, and the inside untouched.
    Paint([](Canvas& c) { c.DrawFocusRect({10, 10, 30, 20}); });
    EXPECT_EQ(At(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(At(11, 10), kPaper);
    EXPECT_EQ(At(20, 15), kPaper);
    const int inverted = CountNot(kPaper);
    EXPECT_GT(inverted, 10);
    // Drawing it again inverts the same pixels back, leaving no changed pixel.
    Paint([](Canvas& c) { c.DrawFocusRect({10, 10, 30, 20}); });
    EXPECT_EQ(CountNot(kPaper), 0);
}

TEST_F(QtCanvasTest, TextInRectangleFollowsAlignmentColourAndClip) {
    image_ = QImage(300, 60, QImage::Format_RGB32);
    image_.fill(kPaper);
    Paint([](Canvas& c) {
        c.SetFont(Font{"Courier", 12, kFontWeightBold});
        c.SetBackgroundMode(BackgroundMode::kTransparent);
        c.SetTextColor(Color{0, 0, 230});
        // Right alignment must place the four glyphs inside the right half of the 100-pixel
        // rectangle, within its 20-pixel height.
        c.DrawTextInRect({200, 0, 300, 20}, "MMMM", kTextRight | kTextVCenter);
        c.SetTextColor(Color{255, 0, 0});
        // Twelve M's are far wider than 20 pixels, so clipping to the rectangle must stop
        // full-intensity red at x 20.
        c.DrawTextInRect({0, 30, 20, 50}, "MMMMMMMMMMMM", kTextLeft | kTextVCenter);
    });
    const Rect right = Bounds(kTask);
    EXPECT_GE(right.left, 250);  // right-aligned: four glyphs at the right end
    EXPECT_LE(right.right, 300);
    EXPECT_GE(right.top, 0);
    EXPECT_LE(right.bottom, 20);
    // Clipped to the rectangle: only reds of full intensity count, not
    // the antialiased rims.
    const Rect clipped = Bounds(qRgb(255, 0, 0));
    EXPECT_LE(clipped.right, 20);
    EXPECT_GE(clipped.top, 30);
}

TEST_F(QtCanvasTest, OpaqueTextFillsItsBoxWithTheBackground) {
    image_ = QImage(200, 40, QImage::Format_RGB32);
    image_.fill(kPaper);
    int width = 0;
    int height = 0;
    Paint([&](Canvas& c) {
        c.SetFont(Font{"Arial", 14, kFontWeightNormal});
        c.SetTextColor(Color{255, 255, 255});
        c.SetTextBackground(Color{0, 0, 0});
        c.SetBackgroundMode(BackgroundMode::kOpaque);
        // The extent is measured on the same canvas and font before drawing, so the opaque box can
        // be compared with it exactly.
        const Size extent = c.TextExtent("Header");
        width = extent.width;
        height = extent.height;
        // Centred on x 100 with its bottom at y 30, the black box should span from 100 - width/2
        // for width pixels and end at row 30, exclusive.
        c.DrawTextAt({100, 30}, "Header", kAnchorHCenter | kAnchorBottom);
    });
    // Only the opaque background is black, so the bounds of black give the background box even
    // with white glyphs inside it.
    const Rect box = Bounds(qRgb(0, 0, 0));
    EXPECT_EQ(box.left, 100 - width / 2);
    EXPECT_EQ(box.Width(), width);
    EXPECT_EQ(box.bottom, 30);
    EXPECT_EQ(box.Height(), height);
}

TEST_F(QtCanvasTest, TextAtBaselineAndVerticalTextLandWhereAnchored) {
    image_ = QImage(200, 200, QImage::Format_RGB32);
    image_.fill(kPaper);
    Size extent;
    FontMetrics metrics;
    Paint([&](Canvas& c) {
        c.SetFont(Font{"Lucida Console", 12, kFontWeightNormal});
        c.SetBackgroundMode(BackgroundMode::kTransparent);
        c.SetTextColor(Color{0, 0, 230});
        extent = c.TextExtent("20000000");
        metrics = c.GetFontMetrics();
        // kAnchorBaseline puts y 40 on the baseline, so glyphs without descenders lie between 40 -
        // ascent and row 40, with one pixel of slack.
        c.DrawTextAt({10, 40}, "Used", kAnchorLeft | kAnchorBaseline);
        c.SetTextColor(Color{0, 128, 0});
        // Vertical text reads upwards from (100,190): it should occupy a column about
        // extent.height wide right of x 100 and about extent.width tall above y 190.
        c.DrawVerticalText({100, 190}, "20000000");
    });
    EXPECT_GT(metrics.ascent, 0);
    EXPECT_EQ(metrics.height, metrics.ascent + metrics.descent);
    const Rect used = Bounds(kTask);
    EXPECT_GE(used.left, 10);
    EXPECT_LE(used.bottom, 41);  // "Used" has no descender
    EXPECT_GE(used.top, 40 - metrics.ascent);
    // Turned text: tall and narrow, reading upwards from (100, 190).
    const Rect vertical = Bounds(qRgb(0, 128, 0));
    EXPECT_GT(vertical.Height(), vertical.Width());
    EXPECT_GE(vertical.left, 100);
    EXPECT_LE(vertical.right, 100 + extent.height + 1);
    EXPECT_LE(vertical.bottom, 191);
    EXPECT_GE(vertical.top, 190 - extent.width - 1);
}

// The two fixed-pitch faces must resolve to a monospaced installed family and the other two to a
// proportional one, each at the requested pixel size and bold weight.
TEST(QtCanvasFonts, FacesMapToInstalledFonts) {
    struct Case {
        const char* face;
        bool fixedPitch;
    };
    const Case cases[] = {
        {"Courier", true}, {"Lucida Console", true}, {"Arial", false}, {"MS Sans Serif", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const QFont font = QtCanvas::MakeQFont(Font{c.face, 12, kFontWeightBold});
        EXPECT_EQ(font.pixelSize(), 12);
        EXPECT_EQ(font.weight(), QFont::Bold);
        const QFontInfo info(font);
        EXPECT_EQ(info.fixedPitch(), c.fixedPitch) << info.family().toStdString();
        EXPECT_EQ(info.pixelSize(), 12);
    }
    // A height of 0 becomes pixel size 1, weight 0 maps to Normal, and an out-of-range 5000 to
    // Black.
    EXPECT_EQ(QtCanvas::MakeQFont(Font{"Courier", 0, 0}).pixelSize(), 1);
    EXPECT_EQ(QtCanvas::MakeQFont(Font{"Courier", 12, 0}).weight(), QFont::Normal);
    EXPECT_EQ(QtCanvas::MakeQFont(Font{"Courier", 12, 5000}).weight(), QFont::Black);
}

TEST(QtCanvasFonts, MonospacedTextExtentGrowsPerCharacter) {
    // Builds its own small image and painter without the fixture, since only text measuring is
    // checked.
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    QtCanvas canvas(painter);
    canvas.SetFont(Font{"Courier", 12, kFontWeightMedium});
    const int one = canvas.TextExtent("M").width;
    EXPECT_GT(one, 0);
    // Ten wide M's and ten narrow i's both measure ten times one M, so the face is monospaced, and
    // averageCharWidth equals that single width.
    EXPECT_EQ(canvas.TextExtent("MMMMMMMMMM").width, 10 * one);
    EXPECT_EQ(canvas.TextExtent("iiiiiiiiii").width, 10 * one);
    EXPECT_EQ(canvas.TextExtent("").width, 0);
    EXPECT_EQ(canvas.GetFontMetrics().averageCharWidth, one);
}

}  // namespace
}  // namespace kvo
