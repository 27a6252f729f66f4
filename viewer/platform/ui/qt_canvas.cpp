/*
 * Carries out the Canvas calls on a QPainter with antialiasing off. Frames, 3-D edges and straight
 * lines become filled rectangles so their pixels are exact, and inversion uses a raster operation.
 * The logical origin is a translation composed onto the painter transform captured at
 * construction. Each SetFont rebuilds the QFont. Text colour, background and mode are kept here
 * and set on the painter only inside each text call's save and restore.
 */
#include "viewer/platform/ui/qt_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cstdint>

namespace kvo {

namespace {

// Bounds the pixel loops of a focus rectangle whatever the caller passes.
constexpr int32_t kMaxFocusSide = 16384;

// Only r, g and b are passed, so the QColor is fully opaque.
QColor ToQColor(Color c) {
    return QColor(c.r, c.g, c.b);
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Rect to QRect without overflowing the width.
QRect ToQRect(const Rect& r) {
    // Computed in 64 bits because right - left can exceed the int32 range, for example with left =
    // INT32_MIN and right = INT32_MAX; an inverted rectangle clamps to zero width.
    const int64_t w = static_cast<int64_t>(r.right) - r.left;
    const int64_t h = static_cast<int64_t>(r.bottom) - r.top;
    return QRect(r.left, r.top, static_cast<int>(std::clamp<int64_t>(w, 0, INT32_MAX)),
                 static_cast<int>(std::clamp<int64_t>(h, 0, INT32_MAX)));
}

// Right wins over centre when both flags are set; neither flag gives left.
int HorizontalAlignment(uint32_t flags) {
    if (flags & kTextRight)
        return Qt::AlignRight;
    if (flags & kTextHCenter)
        return Qt::AlignHCenter;
    return Qt::AlignLeft;
}

// Bottom wins over vertical centre; neither flag gives top.
int VerticalAlignment(uint32_t flags) {
    if (flags & kTextBottom)
        return Qt::AlignBottom;
    if (flags & kTextVCenter)
        return Qt::AlignVCenter;
    return Qt::AlignTop;
}

}  // namespace

// base_ lets SetOrigin replace the translation rather than pile it on; SetFont(Font{}) gives the
// painter a known font from the start.
QtCanvas::QtCanvas(QPainter& painter) : painter_(painter), base_(painter.worldTransform()) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    SetFont(Font{});
}

QStringList QtCanvas::FamiliesForFace(const std::string& face) {
    const QString name = QString::fromStdString(face);
    const QString lower = name.toLower();
    // Faces are compared case-insensitively. The face itself stays first, so an installed font of
    // that name is still preferred.
    if (lower == "courier" || lower == "courier new") {
        return {name, "Liberation Mono", "DejaVu Sans Mono", "Monospace"};
    }
    if (lower == "lucida console") {
        return {name, "DejaVu Sans Mono", "Liberation Mono", "Monospace"};
    }
    if (lower == "arial" || lower == "ms sans serif" || lower == "ms shell dlg") {
        return {name, "Liberation Sans", "DejaVu Sans", "Sans Serif"};
    }
    return {name};
}

QFont QtCanvas::MakeQFont(const Font& font) {
    QFont q;
    const QStringList families = FamiliesForFace(font.face);
    q.setFamilies(families);
    // Fixed pitch is set only for the two monospace lists, the ones that contain Liberation Mono.
    const bool fixed = families.contains("Liberation Mono");
    q.setStyleHint(fixed ? QFont::TypeWriter : QFont::SansSerif);
    q.setFixedPitch(fixed);
    // Zero or negative heights still give a 1-pixel font.
    q.setPixelSize(std::clamp(font.height, 1, 1000));
    // Weight 0 means "any", which is the normal weight.
    const int weight = font.weight <= 0 ? kFontWeightNormal : std::clamp(font.weight, 100, 900);
    // Out-of-range weights are pulled to the nearest end: 1200 becomes 900 and 50 becomes 100.
    q.setWeight(static_cast<QFont::Weight>(weight));
    q.setKerning(false);
    // Whole-pixel advances, so columns of a fixed-pitch font line up.
    q.setHintingPreference(QFont::PreferFullHinting);
    return q;
}

void QtCanvas::SetFont(const Font& font) {
    // qfont_ is kept so that TextExtent and GetFontMetrics measure with the same font that draws.
    qfont_ = MakeQFont(font);
    painter_.setFont(qfont_);
}

void QtCanvas::SetOrigin(Point origin) {
    origin_ = origin;
    // The translation is built from base_ each time, so calling SetOrigin({10, 0}) twice still
    // shifts by 10, not 20.
    painter_.setWorldTransform(QTransform::fromTranslate(-origin.x, -origin.y) * base_);
}

void QtCanvas::SetClipRect(const Rect& rect) {
    // ReplaceClip discards any earlier clip; the rectangle is taken in the current logical
    // coordinates.
    painter_.setClipRect(ToQRect(rect), Qt::ReplaceClip);
}

void QtCanvas::ResetClip() {
    // The next SetClipRect turns clipping back on with its own rectangle.
    painter_.setClipping(false);
}

void QtCanvas::FillRect(const Rect& rect, Color color) {
    // Empty rectangles draw nothing, and FrameRect and Draw3dEdge rely on this for their strips.
    if (rect.IsEmpty())
        return;
    painter_.fillRect(ToQRect(rect), ToQColor(color));
}

void QtCanvas::FrameRect(const Rect& rect, Color color) {
    if (rect.IsEmpty())
        return;
    // Four one-pixel strips lie inside the rectangle, and the corners are filled twice with the
    // same colour.
    FillRect({rect.left, rect.top, rect.right, rect.top + 1}, color);
    FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, color);
    FillRect({rect.left, rect.top, rect.left + 1, rect.bottom}, color);
    FillRect({rect.right - 1, rect.top, rect.right, rect.bottom}, color);
}

void QtCanvas::Draw3dEdge(const Rect& rect, Color light, Color dark) {
    if (rect.IsEmpty())
        return;
    // The light edge stops one pixel short, where the dark one takes over.
    FillRect({rect.left, rect.top, rect.right - 1, rect.top + 1}, light);
    FillRect({rect.left, rect.top, rect.left + 1, rect.bottom - 1}, light);
    // For {0,0,4,4}, light covers row 0 at x 0..2 and column 0 at y 0..2, while dark covers all of
    // column 3 and row 3.
    FillRect({rect.right - 1, rect.top, rect.right, rect.bottom}, dark);
    FillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, dark);
}

void QtCanvas::DrawLine(Point from, Point to, Color color) {
    if (from == to)
        return;
    // Straight lines as rectangles: exact pixels, end point excluded.
    if (from.y == to.y) {
        // The from pixel is drawn and the to pixel is not: from x 5 to x 2 fills x 3, 4 and 5, and
        // from 2 to 5 fills 2, 3 and 4.
        const int32_t left = from.x < to.x ? from.x : to.x + 1;
        const int32_t right = from.x < to.x ? to.x : from.x + 1;
        FillRect({left, from.y, right, from.y + 1}, color);
        return;
    }
    if (from.x == to.x) {
        // The same end-point rule holds vertically.
        const int32_t top = from.y < to.y ? from.y : to.y + 1;
        const int32_t bottom = from.y < to.y ? to.y : from.y + 1;
        FillRect({from.x, top, from.x + 1, bottom}, color);
        return;
    }
    painter_.save();
    QPen pen(ToQColor(color));
    // Width 0 is Qt's cosmetic one-pixel pen; save and restore keep this pen local to the line.
    pen.setWidth(0);
    pen.setCapStyle(Qt::FlatCap);
    painter_.setPen(pen);
    painter_.drawLine(QPoint(from.x, from.y), QPoint(to.x, to.y));
    painter_.restore();
}

void QtCanvas::InvertRect(const Rect& rect) {
    if (rect.IsEmpty())
        return;
    painter_.save();
    // NotDestination flips each destination pixel whatever the source; the black fill only drives
    // the operation.
    painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter_.fillRect(ToQRect(rect), Qt::black);
    painter_.restore();
}

void QtCanvas::DrawFocusRect(const Rect& rect) {
    if (rect.IsEmpty())
        return;
    // The sides are capped so the pixel loops stay bounded; a larger rectangle is framed as if it
    // ended there.
    const int32_t right = rect.left + std::min(rect.Width(), kMaxFocusSide);
    const int32_t bottom = rect.top + std::min(rect.Height(), kMaxFocusSide);
    // Every other pixel of the frame, inverted.
    for (int32_t x = rect.left; x < right; ++x) {
        // Even offsets from the corner only: a width of 5 inverts left, left + 2 and left + 4.
        if (((x - rect.left) & 1) != 0)
            continue;
        InvertRect({x, rect.top, x + 1, rect.top + 1});
        // A one-row rectangle has its top and bottom on the same row, and inverting that row twice
        // would undo it.
        if (bottom - 1 > rect.top)
            InvertRect({x, bottom - 1, x + 1, bottom});
    }
    // The side loop skips the first and last rows, which the row loop already inverted.
    for (int32_t y = rect.top + 1; y < bottom - 1; ++y) {
        if (((y - rect.top) & 1) != 0)
            continue;
        InvertRect({rect.left, y, rect.left + 1, y + 1});
        if (right - 1 > rect.left)
            InvertRect({right - 1, y, right, y + 1});
    }
}

void QtCanvas::FillEllipse(const Rect& rect, Color color) {
    if (rect.IsEmpty())
        return;
    painter_.save();
    QPen pen(ToQColor(color));
    pen.setWidth(0);
    painter_.setPen(pen);
    painter_.setBrush(ToQColor(color));
    // A one-pixel outline covers width + 1 pixels, so the box is one less.
    const QRect box = ToQRect(rect);
    // Rect {0,0,10,10} gives a 9x9 box, whose outline reaches pixels 0 through 9.
    painter_.drawEllipse(QRect(box.left(), box.top(), box.width() - 1, box.height() - 1));
    painter_.restore();
}

void QtCanvas::DrawTextInRect(const Rect& rect, std::string_view text, uint32_t flags) {
    // Always drawn as a single line; text outside the rectangle is clipped unless kTextNoClip is
    // set.
    int qtFlags = HorizontalAlignment(flags) | VerticalAlignment(flags) | Qt::TextSingleLine;
    if (flags & kTextNoClip)
        qtFlags |= Qt::TextDontClip;
    painter_.save();
    painter_.setPen(ToQColor(textColor_));
    painter_.setBackground(ToQColor(textBackground_));
    painter_.setBackgroundMode(backgroundMode_ == BackgroundMode::kOpaque ? Qt::OpaqueMode
                                                                          : Qt::TransparentMode);
    painter_.drawText(ToQRect(rect), qtFlags, ToQString(text));
    painter_.restore();
}

// One line of text whose box has its top-left corner at (x, top), in the
// painter's present coordinates.
void QtCanvas::DrawTextBox(int x, int top, std::string_view text) {
    // Measured on the painter's device so that the sizes match what drawText produces there.
    const QFontMetrics metrics(qfont_, painter_.device());
    const QString qtext = ToQString(text);
    painter_.save();
    // The background box is advance × (ascent + descent), the same size TextExtent reports, and
    // the text is then drawn transparently over it.
    if (backgroundMode_ == BackgroundMode::kOpaque) {
        painter_.fillRect(
            QRect(x, top, metrics.horizontalAdvance(qtext), metrics.ascent() + metrics.descent()),
            ToQColor(textBackground_));
    }
    painter_.setBackgroundMode(Qt::TransparentMode);
    painter_.setPen(ToQColor(textColor_));
    // drawText at a point places the baseline there, hence top + ascent.
    painter_.drawText(QPoint(x, top + metrics.ascent()), qtext);
    painter_.restore();
}

void QtCanvas::DrawTextAt(Point at, std::string_view text, uint32_t anchor) {
    const Size extent = TextExtent(text);
    const FontMetrics metrics = GetFontMetrics();
    int x = at.x;
    // A width of 40 with kAnchorHCenter at x = 100 starts at 80; other horizontal values keep at.x
    // as the left edge.
    switch (anchor & kAnchorHorizontalMask) {
        case kAnchorHCenter:
            x -= extent.width / 2;
            break;
        case kAnchorRight:
            x -= extent.width;
            break;
        default:
            break;
    }
    int top = at.y;
    // Baseline raises the box by the ascent and bottom by the full height; other vertical values
    // treat at.y as the top.
    switch (anchor & kAnchorVerticalMask) {
        case kAnchorBaseline:
            top -= metrics.ascent;
            break;
        case kAnchorBottom:
            top -= metrics.height;
            break;
        default:
            break;
    }
    DrawTextBox(x, top, text);
}

void QtCanvas::DrawVerticalText(Point at, std::string_view text) {
    painter_.save();
    painter_.translate(at.x, at.y);
    // Turned a quarter turn counter-clockwise about the point, so the text reads upward from it.
    painter_.rotate(-90.0);
    DrawTextBox(0, 0, text);
    painter_.restore();
}

Size QtCanvas::TextExtent(std::string_view text) const {
    const QFontMetrics metrics(qfont_, painter_.device());
    // The height is ascent + descent without leading, and the width is the advance, not the ink
    // bounds.
    return Size{metrics.horizontalAdvance(ToQString(text)), metrics.ascent() + metrics.descent()};
}

FontMetrics QtCanvas::GetFontMetrics() const {
    const QFontMetrics metrics(qfont_, painter_.device());
    FontMetrics m;
    m.ascent = metrics.ascent();
    m.descent = metrics.descent();
    m.height = m.ascent + m.descent;
    // Internal leading is the part of the height beyond the requested pixel size, and never
    // negative.
    m.internalLeading = std::max(0, m.height - qfont_.pixelSize());
    m.averageCharWidth = metrics.averageCharWidth();
    return m;
}

}  // namespace kvo
