#pragma once
// RowMetrics: the vertical state shared by the two panes of a two-pane
// display: scroll position, row height, client height and the two fonts.
// Row k (from 1) lies below a two-row header band.

#include <cstdint>

#include "viewer/platform/canvas.h"

namespace kvo {

struct RowMetrics {
    int32_t scrollY = 0;
    int32_t lineHeight = 18;
    int32_t clientHeight = 0;
    Font normalFont{"Courier", 12, kFontWeightMedium};
    Font boldFont{"Courier", 12, kFontWeightBold};

    int32_t HeaderHeight() const { return 2 * lineHeight; }
    // Top of row k in content coordinates.
    int32_t RowTop(int32_t k) const { return (k + 1) * lineHeight + 3; }
    // The row under a pane y (0 or less: the header band or above).
    int32_t RowAt(int32_t y) const {
        return lineHeight > 0 ? (y + scrollY - 3) / lineHeight - 1 : 0;
    }
    // Rows whose top lies in this band are painted.
    bool RowInBand(int32_t top) const {
        return top > scrollY - HeaderHeight() && top < scrollY + clientHeight;
    }
};

}  // namespace kvo
