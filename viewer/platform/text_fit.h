#pragma once
// Text that must not be cut at an edge: it is shown whole, shortened by whole
// parts, or left out. Measures use the canvas's current font.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/platform/canvas.h"

namespace kvo {

// Whether the text is at most `width` pixels wide.
bool TextFits(const Canvas& canvas, std::string_view text, int32_t width);

// The text without trailing spaces, shortened by dropping fields from its
// end until it fits `width`; fields are parted by runs of four or more
// spaces. Empty when not even the first field fits.
std::string LeadingFieldsThatFit(const Canvas& canvas, std::string_view text, int32_t width);

// The words of the text in lines that each fit `width`. A word that fits no
// line ends the text there.
std::vector<std::string> WrapWords(const Canvas& canvas, std::string_view text, int32_t width);

// A row of axis labels, each centred on its place and drawn whole between
// `left` and `right`: one that would cross an edge moves inside it, one that
// would run into the label before it is left out.
class AxisLabelRow {
  public:
    static constexpr int32_t kGap = 4;  // pixels kept between two labels

    // `y` and `verticalAnchor` (a TextAnchor) place every label vertically.
    AxisLabelRow(Canvas& canvas, int32_t left, int32_t right, int32_t y, uint32_t verticalAnchor)
        : canvas_(canvas), left_(left), right_(right), y_(y), anchor_(verticalAnchor) {}

    // Labels after this place: keeps `x` free for text drawn otherwise.
    void Reserve(int32_t x) { end_ = std::max(end_, x); }
    // Draws the label centred on x when it fits; false when left out.
    bool Draw(int32_t x, std::string_view text);

  private:
    Canvas& canvas_;
    int32_t left_;
    int32_t right_;
    int32_t y_;
    uint32_t anchor_;
    int32_t end_ = INT32_MIN / 2;  // right end of the last label drawn
};

}  // namespace kvo
