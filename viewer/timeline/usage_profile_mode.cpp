/*
 * Runs the Profile display inside the graph pane. DrawnLines picks the profile lines from facts
 * read fresh from a source, or fixed at construction. PaintGraph draws one row per line, sets the
 * pane's content height from their count, resets the vertical scroll when that height changes,
 * then paints the header band and the pane's overlay. The wide table keeps its own horizontal
 * offset scrollX_, which is zeroed when a command leaves it narrow.
 */
#include "viewer/timeline/usage_profile_mode.h"

#include <algorithm>

#include "viewer/timeline/row_renderer.h"
#include "viewer/timeline/timeline_data.h"

namespace kvo {

ProfileModeView::ProfileModeView(ProfileTable& table, ProfileFactsSource& facts)
    : view_(table), source_(&facts) {}

ProfileModeView::ProfileModeView(ProfileTable& table, const ProfileLineFacts& facts)
    : view_(table), fixed_(facts) {}

ProfileLineFacts ProfileModeView::Facts() const {
    return source_ != nullptr ? source_->ProfileFacts() : fixed_;
}

std::vector<ProfileLine> ProfileModeView::DrawnLines() const {
    // Null table pointers in the facts read as empty tables through these statics.
    static const std::vector<HandlePair> kNoPairs;
    static const std::vector<std::string> kNoNames;
    const ProfileLineFacts facts = Facts();
    const std::vector<HandlePair>& pairs = facts.pairs != nullptr ? *facts.pairs : kNoPairs;
    const std::vector<std::string>& names = facts.names != nullptr ? *facts.names : kNoNames;
    std::vector<ProfileLine> lines;
    for (int32_t i = 0; i < kMaxDrawnLines; ++i) {
        const int32_t v = view_.LineVisible(i, pairs.size(), facts.numTasks);
        // LineVisible gives -1 past the last line, which ends the scan. Only 1 draws a line; other
        // values skip it. Missing lines and the null task are skipped as well.
        if (v == -1)
            break;
        if (v != 1)
            continue;
        std::optional<ProfileLine> line = view_.Line(i, pairs, names, facts.numTasks);
        if (!line || TimelineData::IsNullTask(line->name))
            continue;
        lines.push_back(std::move(*line));
    }
    return lines;
}

void ProfileModeView::PaintGraph(Canvas& canvas, TimelineGraphPane& pane) {
    RowMetrics& m = pane.Metrics();
    const auto width = static_cast<int32_t>(pane.clientWidth());
    const int32_t lh = m.lineHeight;
    canvas.SetOrigin(Point{ScrollX(), m.scrollY});
    canvas.SetFont(m.normalFont);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    canvas.SetTextColor(colors::kBlack);

    const std::vector<ProfileLine> lines = DrawnLines();
    // k counts every listed line, on screen or not, so row k shows line k - 1 and off-band rows
    // still count toward the height.
    int32_t k = 0;
    for (const ProfileLine& line : lines) {
        ++k;
        const int32_t top = m.RowTop(k);
        if (!m.RowInBand(top))
            continue;
        canvas.SetTextColor(colors::kBlack);
        view_.PaintRow(canvas, line, Rect{0, top, width, top + lh});
    }
    // Three rows and 3 pixels are added beyond the lines. For example, 10 lines of 16 pixels give
    // 13 * 16 + 3 = 211.
    pane.SetContentHeight((k + 3) * lh + 3);
    // A new height puts the view back at the top and rebuilds the vertical bar. The origin is set
    // again so the header below uses the new scrollY.
    if (pane.contentHeight() != paintedContentHeight_) {
        paintedContentHeight_ = pane.contentHeight();
        m.scrollY = 0;
        pane.UpdateVScroll();
        canvas.SetOrigin(Point{ScrollX(), m.scrollY});
    } else if (const ScrollBarState& bar = pane.VBar();
               bar.Shown() != (m.clientHeight < pane.contentHeight()) ||
               (bar.Shown() && bar.max != pane.contentHeight() - 1)) {
        // A new capture or size set the bar for the timeline lines.
        pane.UpdateVScroll();
    }
    const ProfileLineFacts facts = Facts();
    PaintHeader(canvas, pane, width, facts.ticksPerSecond);
    // The overlay is drawn with no horizontal offset, in pane x coordinates.
    canvas.SetOrigin(Point{0, m.scrollY});
    pane.PaintOverlay(canvas);
}

void ProfileModeView::PaintHeader(Canvas& canvas,
                                  const TimelineGraphPane& pane,
                                  int32_t width,
                                  uint32_t ticksPerSecond) {
    const RowMetrics& m = pane.Metrics();
    const int32_t y = m.scrollY;
    const int32_t h = m.HeaderHeight();
    // The band stays put on screen while the wide table scrolls under it.
    const int32_t left = ScrollX();
    const Rect band{left, y, left + width, y + h};
    canvas.FillRect(band, timeline_colors::kHeaderFill);
    canvas.Draw3dEdge(band, timeline_colors::kEdgeLight, timeline_colors::kEdgeDark);
    // Under the wide table the rule spans the whole content, or the client width if that is wider,
    // so it still reaches across after scrolling.
    const int32_t lineEnd =
        view_.wideTable() ? std::max(width, ProfileView::kWideContentWidth) : width;
    canvas.DrawLine(Point{0, y + h}, Point{lineEnd, y + h}, colors::kBlack);
    canvas.SetFont(m.boldFont);
    canvas.SetTextColor(colors::kBlack);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    view_.PaintHeader(canvas, Rect{0, y, width, y + h}, ticksPerSecond);
    canvas.SetFont(m.normalFont);
}

bool ProfileModeView::Command(int id) {
    if (!view_.Command(id))
        return false;
    // A command that leaves the table narrow zeroes the offset, so widening it again starts at the
    // left edge.
    if (!view_.wideTable())
        scrollX_ = 0;
    return true;
}

ScrollBarState ProfileModeView::HBar(int32_t clientWidth) const {
    if (!view_.wideTable())
        return ScrollBarState{};
    const int32_t last = ProfileView::kWideContentWidth - 1;
    // The range runs from 0 to the last content pixel, the page is the client width, and the
    // position never exceeds the last pixel.
    return ScrollBarState{0, last, std::max(clientWidth, 0), std::min(scrollX_, last)};
}

bool ProfileModeView::HScroll(ScrollCode code, int32_t trackPos, int32_t clientWidth) {
    if (!view_.wideTable())
        return false;
    // The limit is the content width less the client width, the offset at which the table's right
    // edge meets the pane's.
    const int32_t target = ScrolledPosition(code, scrollX_, kWideLineStep, clientWidth, trackPos,
                                            ProfileView::kWideContentWidth - clientWidth);
    if (target == scrollX_)
        return false;
    scrollX_ = target;
    return true;
}

}  // namespace kvo
