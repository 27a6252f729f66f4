#pragma once
// The CPU Usage and Stack Usage painters behind the graph pane's mode
// interface (GraphModeView): the pane hands each drawn row, the header band
// and the pointer position; these adapters do the rest.

#include <cstdint>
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

// What the Stack Usage display needs from its window besides the figures.
class StackPaintHost {
  public:
    virtual ~StackPaintHost() = default;
    // Run once per paint before the first row (the data-set check and the
    // start of a due scan).
    virtual void BeginStackPaint() = 0;
    // The lines the scale in bytes is taken over.
    virtual const std::vector<EVENT_LIST_TYPE>& StackLines() = 0;
};

class StackModeView : public GraphModeView {
  public:
    // Both must outlive the view.
    StackModeView(StackFigureSource& source, StackPaintHost& host) : source_(source), host_(host) {}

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
    StackPaintHost& host_;
    StackUsagePainter painter_;
    bool paintStarted_ = false;
    Rect header_{0, 0, 500, 36};
};

}  // namespace kvo
