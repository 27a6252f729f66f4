#pragma once
// Replays the fills of a timeline row drawn before in the same view, so a
// repaint that only moves the pointer or scrolls does not walk marks again.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "viewer/platform/canvas.h"
#include "viewer/timeline/timeline_data.h"

namespace kvo {

struct RowContext;

// The fills of each row for the last view it was drawn in, kept relative to
// the row's top: a repaint with an unchanged view (pointer moves, crosshair,
// scrolling rows) replays them instead of walking the marks again.
class RowPictureCache {
  public:
    void Clear() { rows_.clear(); }
    // Draws the row from the picture of the same view, or draws it afresh
    // and keeps the picture.
    void Draw(Canvas& canvas, const RowContext& context, const EVENT_LIST_TYPE& line);

    struct Shape {
        uint8_t kind = 0;  // 0 rectangle, 1 ellipse, 2 line
        Rect rect;         // lines: from (left, top) to (right, bottom)
        Color color;
    };
    struct Picture {
        double viewStart = 0.0;
        double viewEnd = 0.0;
        int32_t width = 0;
        int32_t height = 0;
        bool guidelines = false;
        std::size_t markCount = 0;
        int32_t lineKind = 0;
        std::vector<Shape> shapes;
    };

  private:
    // Keyed by the line's mark storage, which moves with the line when the
    // list is reordered.
    std::unordered_map<const EVENT_ARRAY_TYPE*, Picture> rows_;
};

}  // namespace kvo
