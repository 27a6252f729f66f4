#pragma once
// TimelineNamesPane: the logic of the timelines window's names pane
// (CTimelineLeftPane): gives every drawn line its row number, paints the
// names in the graph pane's rows, scrolls horizontally over a fixed width
// and reorders lines by dragging a name onto another row.

#include <cstdint>
#include <optional>

#include "viewer/platform/canvas.h"
#include "viewer/timeline/graph_pane.h"

#include <string>

namespace kvo {

class ProfileModeView;

class TimelineNamesPane {
  public:
    static constexpr int32_t kContentWidth = 2000;
    static constexpr int32_t kIndicatorWidth = 800;
    // Room right of the handles, so they do not touch the splitter.
    static constexpr int32_t kFitMargin = 8;
    static constexpr Color kIndicatorColor{64, 64, 64};

    // Links the pane to the graph pane whose rows, filters and metrics it shares.
    void Link(TimelineGraphPane* graph) {
        graph_ = graph;
        ready_ = graph != nullptr;
    }
    bool Ready() const { return ready_; }
    // The Profile display whose lines the pane names in that mode; may be null.
    void LinkProfile(const ProfileModeView* profile) { profile_ = profile; }

    void Paint(Canvas& canvas);
    // New client size.
    void Size(int32_t width, int32_t height);
    // The width that shows the header and every line's name and handle
    // whole, measured with the pane's fonts.
    int32_t FitWidth(Canvas& canvas) const;
    bool HScroll(ScrollCode code, int32_t trackPos = 0);

    void LeftDown(int32_t y);
    // While dragging: sets the drop row and, when the row's indicator strip
    // is to be drawn (never over the header band), gives it in pane
    // coordinates and returns true.
    bool DragMove(int32_t y, Rect* strip = nullptr);
    // The strip drawn before the last move, to repaint (empty: none).
    Rect OldIndicator() const { return oldIndicator_; }
    // Ends a drag; true when a line moved (repaint both panes).
    bool LeftUp();
    void KeyDown() { dropRow_ = -1; }
    bool Dragging() const { return dragging_; }

    int32_t ScrollX() const { return scrollX_; }
    int32_t VisibleWidth() const { return visibleWidth_; }
    const ScrollBarState& HBar() const { return hbar_; }
    int32_t DragRow() const { return dragRow_; }
    int32_t DropRow() const { return dropRow_; }

    static Color NameColor(int32_t lineKind);

  private:
    int32_t RowAt(int32_t y) const;
    void PaintTimelineNames(Canvas& canvas);
    void PaintProfileNames(Canvas& canvas);
    void PaintName(Canvas& canvas, int32_t k, const std::string& label, Color color);

    TimelineGraphPane* graph_ = nullptr;
    const ProfileModeView* profile_ = nullptr;
    bool ready_ = false;
    int32_t visibleWidth_ = kContentWidth;
    int32_t clientHeight_ = 0;
    int32_t scrollX_ = 0;
    // Row numbers start at 1: no row is pressed.
    static constexpr int32_t kNoRow = 0;
    int32_t dragRow_ = kNoRow;
    int32_t dropRow_ = -1;
    bool dragging_ = false;
    int32_t lastIndicator_ = -1;
    Rect oldIndicator_;
    ScrollBarState hbar_;
};

}  // namespace kvo
