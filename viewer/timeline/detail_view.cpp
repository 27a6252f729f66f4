/*
 * Produces and draws the Event Detail window's text. Lines asks the source for an event's lines
 * and falls back to a two-line hint. Paint draws them one per 18-pixel row.
 */
#include "viewer/timeline/detail_view.h"

namespace kvo {

std::vector<std::string> DetailView::Lines(EventDetailSource* source,
                                           int32_t recordIndex,
                                           const EVENT_LIST_TYPE* line) {
    std::vector<std::string> lines;
    // Without a source, with a negative index or with no line, the query is skipped, which leads
    // to the hint.
    if (source != nullptr && recordIndex >= 0 && line != nullptr)
        lines = source->EventDetail(recordIndex, *line);
    if (lines.empty() || lines[0].empty())
        return {"    Detail Window", "Move cursor near event."};
    // More than nine lines from the source are cut to the first nine.
    if (lines.size() > static_cast<std::size_t>(kMaxLines))
        lines.resize(kMaxLines);
    return lines;
}

void DetailView::Paint(Canvas& canvas, const std::vector<std::string>& lines) {
    canvas.SetOrigin(Point{0, 0});
    canvas.SetFont(Font{"Courier", 12, kFontWeightMedium});
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    canvas.SetTextColor(colors::kBlack);
    for (int32_t i = 0; i < kMaxLines && i < static_cast<int32_t>(lines.size()); ++i) {
        canvas.DrawTextInRect(Rect{2, kRowHeight * i, kContentWidth, kRowHeight * (i + 1)},
                              lines[static_cast<std::size_t>(i)], kTextLeft | kTextVCenter);
        // Stop after a line whose following line is empty.
        const auto next = static_cast<std::size_t>(i + 1);
        // An empty line ends the text, so lines after a gap are never drawn, even within the nine.
        if (next >= lines.size() || lines[next].empty())
            break;
    }
}

}  // namespace kvo
