#pragma once
// A Canvas that draws nothing and keeps every call with its exact geometry,
// colours and the drawing state in effect, so tests can check what a paint
// would have put on the screen. Text is measured deterministically: every
// character is (font height + 1) / 2 pixels wide (at least 1), ascent is
// height - height / 4 and descent height / 4.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/platform/canvas.h"

namespace kvo {

enum class DrawKind : uint8_t {
    kFillRect,
    kFrameRect,
    k3dEdge,
    kLine,
    kInvertRect,
    kFocusRect,
    kEllipse,
    kTextInRect,
    kTextAt,
    kVerticalText,
};

// One recorded call. Geometry is logical, as the caller passed it; `origin`
// and `clip` tell where it lands on the device.
struct DrawCall {
    DrawKind kind = DrawKind::kFillRect;
    Rect rect;           // rectangles, ellipses, text in a rectangle
    Point from;          // lines; the reference point of text at a point
    Point to;            // lines (excluded end point)
    Color color;         // fill, frame, line, ellipse; light of a 3-D edge
    Color dark;          // dark of a 3-D edge
    std::string text;    // text calls
    uint32_t flags = 0;  // TextFlags or TextAnchor
    // Text state in effect (text calls).
    Font font;
    Color textColor;
    Color textBackground;
    BackgroundMode backgroundMode = BackgroundMode::kOpaque;
    // Device placement.
    Point origin;
    bool clipped = false;
    Rect clip;

    // The rectangle on the device (rect moved by -origin).
    Rect DeviceRect() const { return rect.Offset(-origin.x, -origin.y); }
};

class RecordingCanvas : public Canvas {
  public:
    void SetFont(const Font& font) override { font_ = font; }
    void SetTextColor(Color color) override { textColor_ = color; }
    void SetTextBackground(Color color) override { textBackground_ = color; }
    void SetBackgroundMode(BackgroundMode mode) override { backgroundMode_ = mode; }
    void SetOrigin(Point origin) override { origin_ = origin; }
    Point Origin() const override { return origin_; }
    void SetClipRect(const Rect& rect) override;
    void ResetClip() override { clipped_ = false; }

    void FillRect(const Rect& rect, Color color) override;
    void FrameRect(const Rect& rect, Color color) override;
    void Draw3dEdge(const Rect& rect, Color light, Color dark) override;
    void DrawLine(Point from, Point to, Color color) override;
    void InvertRect(const Rect& rect) override;
    void DrawFocusRect(const Rect& rect) override;
    void FillEllipse(const Rect& rect, Color color) override;
    void DrawTextInRect(const Rect& rect, std::string_view text, uint32_t flags) override;
    void DrawTextAt(Point at, std::string_view text, uint32_t anchor) override;
    void DrawVerticalText(Point at, std::string_view text) override;

    Size TextExtent(std::string_view text) const override;
    FontMetrics GetFontMetrics() const override;

    // The deterministic measures, also usable without a canvas.
    static int32_t CharWidthFor(const Font& font);
    static FontMetrics MetricsFor(const Font& font);

    const std::vector<DrawCall>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }
    const Font& CurrentFont() const { return font_; }

    // Finding calls.
    std::vector<const DrawCall*> CallsOfKind(DrawKind kind) const;
    // The first text call (any text kind) whose text contains `part`.
    const DrawCall* FindText(std::string_view part) const;
    // The texts of all text calls, in drawing order.
    std::vector<std::string> Texts() const;
    // All fills (rectangles and ellipses) in the colour.
    std::vector<const DrawCall*> FillsWithColor(Color color) const;
    // The first fill of exactly this rectangle, or null.
    const DrawCall* FindFill(const Rect& rect) const;
    // The number of calls of a kind.
    std::size_t Count(DrawKind kind) const;

  private:
    DrawCall& Add(DrawKind kind);

    std::vector<DrawCall> calls_;
    Font font_;
    Color textColor_ = colors::kBlack;
    Color textBackground_ = colors::kWhite;
    BackgroundMode backgroundMode_ = BackgroundMode::kOpaque;
    Point origin_;
    bool clipped_ = false;
    Rect clip_;
};

}  // namespace kvo
