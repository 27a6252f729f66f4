/*
 * Records what DrawEventRow draws for a line and replays it on later paints. A PictureRecorder
 * canvas catches each fill and line and stores it relative to the row top in a Picture. Pictures
 * are keyed by the line's mark storage. Draw reuses a picture only when the view, the row size,
 * the guidelines flag, the mark count and the line kind all match and the row's left edge is 0;
 * otherwise it records afresh. Then it replays every shape shifted to the current row top.
 */
#include "viewer/timeline/row_picture_cache.h"

#include "viewer/platform/null_canvas.h"
#include "viewer/timeline/row_renderer.h"

namespace kvo {
namespace {

// Keeps the fills of one row, moved so that the row's top is at 0.
class PictureRecorder : public NullCanvas {
  public:
    PictureRecorder(std::vector<RowPictureCache::Shape>& shapes, int32_t top)
        : shapes_(shapes), top_(top) {}
    void FillRect(const Rect& rect, Color color) override {
        // Kind codes 0, 1 and 2 must match the switch in Draw.
        shapes_.push_back({0, rect.Offset(0, -top_), color});
    }
    void DrawLine(Point from, Point to, Color color) override {
        // A line's endpoints are stored as the rect's corners, both moved up by the row top.
        shapes_.push_back({2, Rect{from.x, from.y - top_, to.x, to.y - top_}, color});
    }
    void FillEllipse(const Rect& rect, Color color) override {
        shapes_.push_back({1, rect.Offset(0, -top_), color});
    }

  private:
    std::vector<RowPictureCache::Shape>& shapes_;
    int32_t top_;
};

}  // namespace

void RowPictureCache::Draw(Canvas& canvas, const RowContext& context, const EVENT_LIST_TYPE& line) {
    const Rect& row = context.row;
    // A line seen for the first time gets a default Picture here, which the check below compares
    // like any other.
    Picture& picture = rows_[line.marks.data()];
    // Only the vertical position may differ between paints. Stored x values are absolute, so a row
    // whose left edge is not 0 is recorded again on every paint.
    const bool same = picture.viewStart == context.viewStart &&
                      picture.viewEnd == context.viewEnd && picture.width == row.Width() &&
                      picture.height == row.Height() &&
                      picture.guidelines == context.horizontalGuidelines &&
                      picture.markCount == line.marks.size() && picture.lineKind == line.lineKind &&
                      row.left == 0;
    if (!same) {
        picture = Picture{context.viewStart,
                          context.viewEnd,
                          row.Width(),
                          row.Height(),
                          context.horizontalGuidelines,
                          line.marks.size(),
                          line.lineKind,
                          {}};
        PictureRecorder recorder(picture.shapes, row.top);
        DrawEventRow(recorder, context, line);
    }
    for (const Shape& shape : picture.shapes) {
        // For example, a fill recorded at top 42 in a row at 40 is stored as 2 and replays at 102
        // for a row now at 100.
        const Rect r = shape.rect.Offset(0, row.top);
        switch (shape.kind) {
            case 0:
                canvas.FillRect(r, shape.color);
                break;
            case 1:
                canvas.FillEllipse(r, shape.color);
                break;
            // Kind 2, and any other code, replays as a line.
            default:
                canvas.DrawLine(Point{r.left, r.top}, Point{r.right, r.bottom}, shape.color);
                break;
        }
    }
}

}  // namespace kvo
