/*
 * Adapters that plug the CPU and Stack Usage painters into the graph pane. Each keeps the header
 * band of the last paint, so HeaderText maps a pointer x onto that axis.
 */
#include "viewer/timeline/usage_mode_views.h"

namespace kvo {

void CpuModeView::DrawRow(Canvas& canvas, const Rect& row, const EVENT_LIST_TYPE& line) {
    PaintCpuRow(canvas, &line, row);
}

void CpuModeView::DrawAxis(Canvas& canvas, const Rect& header) {
    header_ = header;
    PaintCpuAxis(canvas, header);
}

std::string CpuModeView::HeaderText(int32_t x, int32_t) {
    return CpuHeaderText(CpuValueAtX(header_, x));
}

void StackModeView::SetStackInBytes(bool inBytes) {
    painter_.SetStackInBytes(inBytes);
    paintStarted_ = false;
}

// Starts a paint at most once: the host is prepared and the byte scale is computed over its lines
// before anything is drawn.
void StackModeView::StartPaintIfNeeded() {
    if (paintStarted_)
        return;
    paintStarted_ = true;
    host_.BeginStackPaint();
    painter_.ComputeScale(host_.StackLines(), source_);
}

void StackModeView::DrawRow(Canvas& canvas, const Rect& row, const EVENT_LIST_TYPE& line) {
    StartPaintIfNeeded();
    painter_.PaintRow(canvas, &line, row, source_);
}

void StackModeView::DrawAxis(Canvas& canvas, const Rect& header) {
    StartPaintIfNeeded();
    header_ = header;
    painter_.PaintAxis(canvas, header);
    // Clearing the flag after the header makes the next row start a new paint with a fresh scale.
    paintStarted_ = false;
}

std::string StackModeView::HeaderText(int32_t x, int32_t) {
    return painter_.HeaderText(painter_.ValueAtX(header_, x));
}

}  // namespace kvo
