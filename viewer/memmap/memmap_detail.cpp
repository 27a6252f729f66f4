/*
 * Places the detail window beside the pointer, keeping its side until the pointer crosses into an
 * outer third. Paints the text rows in a monospaced font.
 */
#include "viewer/memmap/memmap_detail.h"

#include <algorithm>

namespace kvo {

Point DetailPlacement::Place(Point pointer, Size detail, Size frame) {
    constexpr int kOffset = 20;
    // The side changes only in the outer thirds; the middle third keeps the previous side.
    // Example: with a frame 900 wide, x 250 puts the window right, x 400 keeps the side.
    if (pointer.x < frame.width / 3)
        horizontalAfter_ = true;
    if (pointer.x > 2 * frame.width / 3)
        horizontalAfter_ = false;
    if (pointer.y < frame.height / 3)
        verticalAfter_ = true;
    if (pointer.y > 2 * frame.height / 3)
        verticalAfter_ = false;
    return Point{horizontalAfter_ ? pointer.x + kOffset : pointer.x - kOffset - detail.width,
                 verticalAfter_ ? pointer.y + kOffset : pointer.y - kOffset - detail.height};
}

void PaintDetailText(Canvas& canvas, const std::vector<std::string>& lines) {
    canvas.SetFont(Font{"Courier", 12, kFontWeightMedium});
    canvas.SetTextColor(colors::kBlack);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    const int rows = std::min<int>(kDetailRows, static_cast<int>(lines.size()));
    for (int i = 0; i < rows; ++i) {
        // An empty line ends the text, even if lines after it are not empty.
        if (lines[i].empty())
            break;
        const Rect row{2, kDetailRowHeight * i, kDetailContentWidth, kDetailRowHeight * (i + 1)};
        canvas.DrawTextInRect(row, lines[i], kTextLeft | kTextVCenter);
    }
}

}  // namespace kvo
