#pragma once
// The CPU Usage and Stack Usage painters behind the graph pane's mode
// interface (GraphModeView): the pane hands each drawn row, the header band
// and the pointer position; these adapters do the rest.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/timeline/graph_pane.h"
#include "viewer/timeline/usage_views.h"

namespace kvo {

class CpuModeView : public GraphModeView {
  public:
    void DrawRow(Canvas& canvas, const Rect& row, const EVENT_LIST_TYPE& line) override;
    // `header` is the whole band; the labels sit on its bottom edge.
    void DrawAxis(Canvas& canvas, const Rect& header) override;
    std::string HeaderText(int32_t x, int32_t y) override;

  private:
    Rect header_{0, 0, 500, 36};  // the band of the last paint
};

class StackModeView : public GraphModeView {
  public:
    using LinesFn = std::function<const std::vector<EVENT_LIST_TYPE>&()>;
    // Called once per paint before the first row (the data-set check and
    // the start of a due scan); may be empty.
    using BeginPaintFn = std::function<void()>;

    StackModeView(StackFigureSource& source, LinesFn lines, BeginPaintFn beginPaint = {})
        : source_(source), lines_(std::move(lines)), beginPaint_(std::move(beginPaint)) {}

    StackUsagePainter& Painter() { return painter_; }
    // Commands 33007 and 33008, and the Stack Usage command (percent).
    void SetStackInBytes(bool inBytes);

    void DrawRow(Canvas& canvas, const Rect& row, const EVENT_LIST_TYPE& line) override;
    void DrawAxis(Canvas& canvas, const Rect& header) override;
    std::string HeaderText(int32_t x, int32_t y) override;

  private:
    // The pane paints the rows first and the header last: the first row
    // after a header (or a header without rows) starts a new paint.
    void StartPaintIfNeeded();

    StackFigureSource& source_;
    LinesFn lines_;
    BeginPaintFn beginPaint_;
    StackUsagePainter painter_;
    bool paintStarted_ = false;
    Rect header_{0, 0, 500, 36};
};

}  // namespace kvo
