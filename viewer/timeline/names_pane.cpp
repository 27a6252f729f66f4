/*
 * Paints the names pane beside the timeline graph and lets the user reorder lines by dragging a
 * name. Row layout, fonts, vertical scroll and display mode all come from the linked graph pane;
 * only horizontal scrolling belongs to this pane. In timeline mode, painting also stamps each
 * drawn line with its row number through the trace. A drag later turns the pressed and drop rows
 * back into lines through those numbers, so a drop acts on the layout of the last paint. LeftDown,
 * DragMove and LeftUp must come in that order for a drag to move anything.
 */
#include "viewer/timeline/names_pane.h"

#include <algorithm>
#include <utility>

#include "viewer/timeline/row_renderer.h"
#include "viewer/timeline/usage_profile_mode.h"

namespace kvo {

// Kinds without a colour of their own fall back to black.
Color TimelineNamesPane::NameColor(int32_t lineKind) {
    switch (lineKind) {
        case kLineTask:
            return timeline_colors::kTask;
        case kLineLsr:
            return timeline_colors::kLsr;
        case kLineIsr:
            return timeline_colors::kIsr;
        case kLineIdleTask:
            return timeline_colors::kIdleName;
        default:
            return colors::kBlack;
    }
}

int32_t TimelineNamesPane::RowAt(int32_t y) const {
    // Without a linked graph every y maps to row 0, which DragMove refuses.
    return graph_ != nullptr ? graph_->Metrics().RowAt(y) : 0;
}

void TimelineNamesPane::PaintName(Canvas& canvas,
                                  int32_t k,
                                  const std::string& label,
                                  Color color) {
    const RowMetrics& m = graph_->Metrics();
    const int32_t lh = m.lineHeight;
    const int32_t top = m.RowTop(k);
    // Rows outside the band that the graph metrics allow are skipped, but the numbering still
    // counts them.
    if (!m.RowInBand(top))
        return;
    const Rect text{2, top, kContentWidth, top + lh};
    // The pressed row is drawn white on opaque black without a guideline; the mode is reset so
    // later rows stay transparent.
    if (k == dragRow_) {
        canvas.SetBackgroundMode(BackgroundMode::kOpaque);
        canvas.SetTextBackground(colors::kBlack);
        canvas.SetTextColor(colors::kWhite);
        canvas.DrawTextInRect(text, label, kTextLeft | kTextVCenter);
        canvas.SetBackgroundMode(BackgroundMode::kTransparent);
        return;
    }
    // The guideline runs along the row's bottom edge, one line height below its top.
    if (graph_->horizontalGuidelines())
        canvas.DrawLine(Point{2, top + lh}, Point{kContentWidth, top + lh},
                        timeline_colors::kGuideline);
    canvas.SetTextColor(color);
    canvas.DrawTextInRect(text, label, kTextLeft | kTextVCenter);
}

void TimelineNamesPane::PaintTimelineNames(Canvas& canvas) {
    TimelineData& data = graph_->Data();
    // In these two modes, system-stack lines keep their row but show an empty name.
    const bool hideStackName =
        graph_->displayMode() == kModeEventTimelines || graph_->displayMode() == kModeCpuUsage;
    int32_t k = 1;
    for (int32_t i = 0; i < data.LineCount(); ++i) {
        const EVENT_LIST_TYPE& line = *data.Line(i);
        // Lines past kMaxDrawnLines or hidden by the filters get key 0, so a drag can never
        // resolve to them. Each drawn line gets the next key from 1, which matches its row.
        if (i >= kMaxDrawnLines || !data.LineDrawn(i, graph_->filters())) {
            data.Trace().SetLineKey(i, 0);
            continue;
        }
        data.Trace().SetLineKey(i, k);
        const std::string label = hideStackName && TimelineData::IsSystemStack(line.name)
                                      ? std::string()
                                      : TimelineData::LineLabel(line);
        PaintName(canvas, k, label, NameColor(line.lineKind));
        ++k;
    }
}

void TimelineNamesPane::PaintProfileNames(Canvas& canvas) {
    // The profile lines carry no row numbers: the timeline lines keep theirs.
    int32_t k = 1;
    // Rows follow DrawnLines order from 1, and no keys are set.
    for (const ProfileLine& line : profile_->DrawnLines())
        PaintName(canvas, k++, line.name, NameColor(line.lineKind));
}

void TimelineNamesPane::Paint(Canvas& canvas) {
    if (graph_ == nullptr)
        return;
    const RowMetrics& m = graph_->Metrics();
    const int32_t lh = m.lineHeight;
    // The origin follows both scroll offsets, so names are placed in content coordinates.
    canvas.SetOrigin(Point{scrollX_, m.scrollY});
    canvas.SetFont(m.normalFont);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    // When the pane is not ready, or in profile mode without a profile view, only the header is
    // painted.
    if (ready_ && graph_->displayMode() != kModeProfile)
        PaintTimelineNames(canvas);
    else if (ready_ && profile_ != nullptr)
        PaintProfileNames(canvas);
    // The header band is two lines tall at the top of the view and is painted after the names so
    // it covers rows scrolled under it.
    const Rect band{0, m.scrollY, kContentWidth, m.scrollY + 2 * lh};
    canvas.FillRect(band, timeline_colors::kHeaderFill);
    canvas.Draw3dEdge(band, timeline_colors::kEdgeLight, timeline_colors::kEdgeDark);
    canvas.DrawLine(Point{0, m.scrollY + 2 * lh}, Point{kContentWidth, m.scrollY + 2 * lh},
                    colors::kBlack);
    canvas.SetFont(m.boldFont);
    canvas.SetTextColor(colors::kBlack);
    canvas.DrawTextInRect(Rect{2, m.scrollY, kContentWidth, m.scrollY + lh},
                          TimelineData::kLineLabelHeader, kTextLeft | kTextVCenter);
}

int32_t TimelineNamesPane::FitWidth(Canvas& canvas) const {
    if (graph_ == nullptr)
        return kContentWidth;
    const RowMetrics& m = graph_->Metrics();
    canvas.SetFont(m.boldFont);
    // Takes the widest of the bold header and each line's label in the normal font; filtered lines
    // are measured too, up to kMaxDrawnLines.
    int32_t widest = canvas.TextExtent(TimelineData::kLineLabelHeader).width;
    canvas.SetFont(m.normalFont);
    const TimelineData& data = graph_->Data();
    for (int32_t i = 0; i < data.LineCount() && i < kMaxDrawnLines; ++i)
        widest = std::max(widest, canvas.TextExtent(TimelineData::LineLabel(*data.Line(i))).width);
    // Adds the 2-pixel text inset and kFitMargin, capped at the content width; a widest label of
    // 150 gives 160.
    return std::min(2 + widest + kFitMargin, kContentWidth);
}

void TimelineNamesPane::Size(int32_t width, int32_t height) {
    clientHeight_ = height;
    // When the pane is narrower than the content, the bar covers 0 .. 1999 with the visible width
    // as its page, and scrollX_ stays within 0 .. 2000 − width − 1. A 500-pixel pane allows at
    // most 1499.
    if (width < kContentWidth) {
        visibleWidth_ = std::max(width, 0);
        hbar_ = ScrollBarState{0, kContentWidth - 1, visibleWidth_, 0};
        scrollX_ = std::max(0, std::min(scrollX_, kContentWidth - visibleWidth_ - 1));
    } else {
        // The pane is wide enough for everything, so there is no bar and no offset.
        visibleWidth_ = kContentWidth;
        hbar_ = ScrollBarState{};
        scrollX_ = 0;
    }
    hbar_.pos = scrollX_;
}

bool TimelineNamesPane::HScroll(ScrollCode code, int32_t trackPos) {
    // Lines move 10 pixels and pages move one visible width, up to the content width minus the
    // visible width.
    const int32_t target = ScrolledPosition(code, scrollX_, 10, visibleWidth_, trackPos,
                                            kContentWidth - visibleWidth_);
    if (target == scrollX_)
        return false;
    scrollX_ = target;
    hbar_.pos = scrollX_;
    return true;
}

void TimelineNamesPane::LeftDown(int32_t y) {
    // The pressed row shows inverted on the next paint; -1 means no indicator has been drawn yet.
    dragRow_ = RowAt(y);
    dragging_ = true;
    lastIndicator_ = -1;
}

bool TimelineNamesPane::DragMove(int32_t y, Rect* strip) {
    if (!dragging_ || graph_ == nullptr)
        return false;
    const RowMetrics& m = graph_->Metrics();
    const int32_t r = RowAt(y);
    // Rejects row 0 (no linked graph) and rows of 1000 or more.
    if (r <= 0 || r >= 1000)
        return false;
    // Set before the header test, so a row under the band still counts as the drop target.
    dropRow_ = r;
    // Gives the indicator's y in pane coordinates: the row top (r + 1) × lineHeight + 3 minus the
    // scroll. With line height 18 and no scroll, row 1 gives 39; scrolled by 36 it gives 3, which
    // falls inside the header band and is refused.
    const int32_t yi = (r + 1) * m.lineHeight - m.scrollY + 3;
    if (yi < 2 * m.lineHeight)
        return false;
    // On a new position the previous strip is kept in oldIndicator_ for the caller to erase; the
    // first move leaves it empty.
    if (yi != lastIndicator_) {
        oldIndicator_ = lastIndicator_ >= 0
                            ? Rect{2, lastIndicator_, kIndicatorWidth, lastIndicator_ + 2}
                            : Rect{};
        lastIndicator_ = yi;
    }
    if (strip != nullptr)
        *strip = Rect{2, yi, kIndicatorWidth, yi + 2};
    return true;
}

bool TimelineNamesPane::LeftUp() {
    const bool was = dragging_;
    dragging_ = false;
    // The pressed row is shown inverted only while the button is held.
    const int32_t dragRow = std::exchange(dragRow_, kNoRow);
    // Nothing moves without a drag in progress, a linked graph and a drop row, or when the drop
    // lands on the pressed row itself.
    if (!was || graph_ == nullptr || dropRow_ == -1 || dropRow_ == dragRow)
        return false;
    // The profile lines have a fixed order; their rows are not timeline rows.
    if (graph_->displayMode() == kModeProfile) {
        dropRow_ = -1;
        return false;
    }
    const TimelineData& data = graph_->Data();
    // Row keys from the last timeline paint turn both rows back into line indices.
    const int32_t line = data.FindLineIndexByKey(dragRow);
    const int32_t target = data.FindLineIndexByKey(dropRow_);
    dropRow_ = -1;
    // If the pressed row has no line, nothing moves.
    if (line < 0)
        return false;
    // A drop row with no line, such as one below the last line, sends the line to the end.
    if (target >= 0)
        data.MoveBefore(line, target);
    else
        data.MoveToEnd(line);
    return true;
}

}  // namespace kvo
