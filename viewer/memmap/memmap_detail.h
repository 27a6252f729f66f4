#pragma once
// The detail window of the memory map: on which side of the pointer it
// stands, and how its text is painted.

#include <string>
#include <vector>

#include "viewer/platform/canvas.h"

namespace kvo {

// Remembers the side of the pointer the detail window stands on; the side
// changes only when the pointer enters the outer thirds of the map window.
class DetailPlacement {
  public:
    // Top-left of the detail window for a pointer at `pointer` (client
    // coordinates of the map window); add the client's screen origin.
    Point Place(Point pointer, Size detail, Size frame);
    bool RightOfPointer() const { return horizontalAfter_; }
    bool BelowPointer() const { return verticalAfter_; }

  private:
    bool horizontalAfter_ = true;
    bool verticalAfter_ = true;
};

inline constexpr int kDetailRowHeight = 18;
inline constexpr int kDetailContentWidth = 351;
inline constexpr int kDetailRows = 9;

// Draws up to nine lines, stopping at the first empty one.
void PaintDetailText(Canvas& canvas, const std::vector<std::string>& lines);

}  // namespace kvo
