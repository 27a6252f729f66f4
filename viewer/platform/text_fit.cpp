/*
 * Fits text into a pixel width without cutting it: trailing fields are dropped whole, words are
 * wrapped onto lines, or axis labels are placed left to right. The label row keeps a running right
 * end that each later label must clear. All measures go through Canvas::TextExtent in the canvas's
 * current font.
 */
#include "viewer/platform/text_fit.h"

#include <algorithm>
#include <utility>

namespace kvo {
namespace {

constexpr std::size_t kFieldGap = 4;

// Drops trailing spaces only; empty or all-space text becomes empty.
std::string_view TrimRight(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

bool TextFits(const Canvas& canvas, std::string_view text, int32_t width) {
    return canvas.TextExtent(text).width <= width;
}

std::string LeadingFieldsThatFit(const Canvas& canvas, std::string_view text, int32_t width) {
    std::string_view shown = TrimRight(text);
    // Each pass removes one field: "A    B    C", if too wide, is cut at its last gap to "A    B",
    // then to "A", then to empty.
    while (!shown.empty() && !TextFits(canvas, shown, width)) {
        // Cut before the last run of kFieldGap spaces; none left: nothing fits.
        const std::size_t gap = shown.rfind(std::string(kFieldGap, ' '));
        shown =
            gap == std::string_view::npos ? std::string_view() : TrimRight(shown.substr(0, gap));
    }
    return std::string(shown);
}

std::vector<std::string> WrapWords(const Canvas& canvas, std::string_view text, int32_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        at = end;
        std::string longer = line.empty() ? std::string(word) : line + ' ' + std::string(word);
        if (TextFits(canvas, longer, width)) {
            line = std::move(longer);
            continue;
        }
        // A word too wide even for a line of its own stops the wrapping, and the rest of the text
        // is dropped.
        if (line.empty() || !TextFits(canvas, word, width))
            break;
        lines.push_back(std::move(line));
        line = std::string(word);
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}

bool AxisLabelRow::Draw(int32_t x, std::string_view text) {
    const int32_t width = canvas_.TextExtent(text).width;
    if (width > right_ - left_)
        return false;
    const int32_t centred = x - width / 2;
    // A centred start is clamped into [left, right - width]: x = 5, width 20, left 0 gives centred
    // -5, clamped to 0, so the label is drawn left-anchored at 0.
    const int32_t at = std::clamp(centred, left_, right_ - width);
    // end_ is the previous label's right end, or the place passed to Reserve if that is larger.
    if (at < end_ + kGap)
        return false;
    if (at == centred)
        canvas_.DrawTextAt(Point{x, y_}, text, kAnchorHCenter | anchor_);
    else
        canvas_.DrawTextAt(Point{at, y_}, text, kAnchorLeft | anchor_);
    end_ = at + width;
    return true;
}

}  // namespace kvo
