#pragma once
// Canvas on a QPainter: rectangles and lines pixel-exact without
// antialiasing, real pixel inversion, the system's font faces mapped to the
// installed substitutes. Texts are UTF-8.
//
// Pixel inversion needs a raster paint device (QImage, a widget's backing
// store, QPixmap on the raster platforms).

#include <QFont>
#include <QPainter>
#include <QStringList>
#include <QTransform>

#include <string_view>

#include "viewer/platform/canvas.h"

namespace kvo {

class QtCanvas : public Canvas {
  public:
    // Paints through `painter`, which must outlive the canvas. The painter's
    // transform at this point is the device origin.
    explicit QtCanvas(QPainter& painter);

    void SetFont(const Font& font) override;
    void SetTextColor(Color color) override { textColor_ = color; }
    void SetTextBackground(Color color) override { textBackground_ = color; }
    void SetBackgroundMode(BackgroundMode mode) override { backgroundMode_ = mode; }
    void SetOrigin(Point origin) override;
    Point Origin() const override { return origin_; }
    void SetClipRect(const Rect& rect) override;
    void ResetClip() override;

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

    // The Qt font for a face, height and weight.
    static QFont MakeQFont(const Font& font);
    // The families asked for, best first: the face itself, then installed
    // fonts of the same kind.
    static QStringList FamiliesForFace(const std::string& face);

  private:
    void DrawTextBox(int x, int top, std::string_view text);

    QPainter& painter_;
    QTransform base_;
    Point origin_;
    QFont qfont_;
    Color textColor_ = colors::kBlack;
    Color textBackground_ = colors::kWhite;
    BackgroundMode backgroundMode_ = BackgroundMode::kOpaque;
};

}  // namespace kvo
