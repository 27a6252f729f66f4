#pragma once
// The drawing surface every window paints on: a small device-context-like
// interface so the paint logic stays headless. QtCanvas paints through
// QPainter; RecordingCanvas keeps the calls for tests.
//
// Coordinates are integer pixels. A Rect covers left <= x < right and
// top <= y < bottom (right and bottom exclusive). All drawing takes logical
// coordinates: the logical point Origin() is drawn at device pixel (0, 0),
// which is how a scrolled pane keeps its content coordinates.
//
// Drawing state (font, text colour, text background and its mode) is kept
// by the canvas and used by every text call until it is changed.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace kvo {

struct Point {
    int32_t x = 0;
    int32_t y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int32_t width = 0;
    int32_t height = 0;

    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    Rect Offset(int32_t dx, int32_t dy) const {
        return Rect{left + dx, top + dy, right + dx, bottom + dy};
    }
    // The common part of both; empty (all zero) when they do not overlap.
    Rect Intersect(const Rect& other) const {
        const Rect r{std::max(left, other.left), std::max(top, other.top),
                     std::min(right, other.right), std::min(bottom, other.bottom)};
        return r.IsEmpty() ? Rect{} : r;
    }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// RGB as the texts give it, e.g. Color{0, 0, 230} for the task colour.
struct Color {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    // From a 0xRRGGBB value, as in "#80FF80".
    static constexpr Color FromRgb(uint32_t rgb) {
        return Color{static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                     static_cast<uint8_t>(rgb)};
    }
    constexpr uint32_t ToRgb() const {
        return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | b;
    }

    friend bool operator==(const Color&, const Color&) = default;
};

namespace colors {
inline constexpr Color kBlack{0, 0, 0};
inline constexpr Color kWhite{255, 255, 255};
}  // namespace colors

// A font chosen by face name, character height in pixels and weight
// (100 thin .. 400 normal .. 700 bold .. 900 black).
struct Font {
    std::string face = "Courier";
    int32_t height = 12;
    int32_t weight = 400;

    friend bool operator==(const Font&, const Font&) = default;
};

inline constexpr int32_t kFontWeightNormal = 400;
inline constexpr int32_t kFontWeightMedium = 500;
inline constexpr int32_t kFontWeightBold = 700;

// Measures of the selected font, in pixels. height = ascent + descent; the
// line height of a list item is height + internalLeading.
struct FontMetrics {
    int32_t height = 0;
    int32_t ascent = 0;
    int32_t descent = 0;
    int32_t internalLeading = 0;
    int32_t averageCharWidth = 0;

    friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

// Flags of DrawTextInRect. Text in a rectangle is one line; it is clipped to
// the rectangle unless kTextNoClip is given.
enum TextFlags : uint32_t {
    kTextLeft = 0x0,
    kTextHCenter = 0x1,
    kTextRight = 0x2,
    kTextTop = 0x0,
    kTextVCenter = 0x4,
    kTextBottom = 0x8,
    kTextNoClip = 0x100,
};

// Where the reference point of DrawTextAt lies on the text box: one
// horizontal and one vertical choice, or-ed together.
enum TextAnchor : uint32_t {
    kAnchorLeft = 0x0,
    kAnchorHCenter = 0x1,
    kAnchorRight = 0x2,
    kAnchorTop = 0x0,
    kAnchorBaseline = 0x10,
    kAnchorBottom = 0x20,
};

inline constexpr uint32_t kAnchorHorizontalMask = 0x3;
inline constexpr uint32_t kAnchorVerticalMask = 0x30;

enum class BackgroundMode : uint8_t {
    kTransparent,  // text is drawn over what is there
    kOpaque,       // the text box is first filled with the text background
};

class Canvas {
  public:
    virtual ~Canvas() = default;

    // Drawing state.
    virtual void SetFont(const Font& font) = 0;
    virtual void SetTextColor(Color color) = 0;
    virtual void SetTextBackground(Color color) = 0;
    virtual void SetBackgroundMode(BackgroundMode mode) = 0;
    // The logical point drawn at device (0, 0).
    virtual void SetOrigin(Point origin) = 0;
    virtual Point Origin() const = 0;
    // Limits all later drawing to the rectangle (logical coordinates at the
    // time of the call); ResetClip removes the limit.
    virtual void SetClipRect(const Rect& rect) = 0;
    virtual void ResetClip() = 0;

    // Shapes. Colours are solid; nothing is antialiased.
    virtual void FillRect(const Rect& rect, Color color) = 0;
    // A one-pixel frame just inside the rectangle.
    virtual void FrameRect(const Rect& rect, Color color) = 0;
    // A one-pixel 3-D edge just inside the rectangle: top and left in light,
    // bottom and right in dark.
    virtual void Draw3dEdge(const Rect& rect, Color light, Color dark) = 0;
    // A one-pixel line from `from` up to but not including `to`.
    virtual void DrawLine(Point from, Point to, Color color) = 0;
    // Inverts every pixel of the rectangle; doing it twice restores them.
    virtual void InvertRect(const Rect& rect) = 0;
    // The dotted frame that marks the item with the keyboard focus; drawn by
    // inversion, so drawing it twice removes it.
    virtual void DrawFocusRect(const Rect& rect) = 0;
    // The ellipse inscribed in the rectangle, filled and outlined in the colour.
    virtual void FillEllipse(const Rect& rect, Color color) = 0;

    // Text with the current font, colour and background.
    virtual void DrawTextInRect(const Rect& rect, std::string_view text, uint32_t flags) = 0;
    // `anchor` (TextAnchor flags) says which point of the text box is `at`.
    virtual void DrawTextAt(Point at, std::string_view text, uint32_t anchor) = 0;
    // Text turned a quarter turn anticlockwise, reading from bottom to top.
    // `at` is the top-left of the unturned text box, so the text occupies
    // x = at.x .. at.x + height and y = at.y - width .. at.y.
    virtual void DrawVerticalText(Point at, std::string_view text) = 0;

    // Measures with the current font.
    virtual Size TextExtent(std::string_view text) const = 0;
    virtual FontMetrics GetFontMetrics() const = 0;
};

}  // namespace kvo
