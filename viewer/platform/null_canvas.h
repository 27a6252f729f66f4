#pragma once
// A canvas that keeps its origin and draws nothing: the base of canvases
// that watch only some calls (counting, recording a row's fills).

#include "viewer/platform/canvas.h"

namespace kvo {

class NullCanvas : public Canvas {
  public:
    void SetFont(const Font&) override {}
    void SetTextColor(Color) override {}
    void SetTextBackground(Color) override {}
    void SetBackgroundMode(BackgroundMode) override {}
    void SetOrigin(Point origin) override { origin_ = origin; }
    Point Origin() const override { return origin_; }
    void SetClipRect(const Rect&) override {}
    void ResetClip() override {}
    void FillRect(const Rect&, Color) override {}
    void FrameRect(const Rect&, Color) override {}
    void Draw3dEdge(const Rect&, Color, Color) override {}
    void DrawLine(Point, Point, Color) override {}
    void InvertRect(const Rect&) override {}
    void DrawFocusRect(const Rect&) override {}
    void FillEllipse(const Rect&, Color) override {}
    void DrawTextInRect(const Rect&, std::string_view, uint32_t) override {}
    void DrawTextAt(Point, std::string_view, uint32_t) override {}
    void DrawVerticalText(Point, std::string_view) override {}
    Size TextExtent(std::string_view) const override { return {}; }
    FontMetrics GetFontMetrics() const override { return {}; }

  private:
    Point origin_;
};

}  // namespace kvo
