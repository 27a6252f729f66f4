#pragma once
// TimelineGraphPane: the logic of the timelines window's graph pane
// (CTimelineRightPane): one row per visible line on a common time axis, the
// header band with the time under the pointer, zooming and scrolling of the
// time axis, crosshair, reference line and the hit test that feeds the
// Event Detail window. The Qt pane forwards its events here and paints
// through a Canvas.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "viewer/platform/canvas.h"
#include "viewer/timeline/row_metrics.h"
#include "viewer/timeline/row_renderer.h"
#include "viewer/timeline/timeline_data.h"

namespace kvo {

enum DisplayMode : int32_t {
    kModeEventTimelines = 1,
    kModeCpuUsage = 2,
    kModeStackUsage = 3,
    kModeProfile = 4,
};

// A scroll bar's state; max < 1 means the bar is hidden.
struct ScrollBarState {
    int32_t min = 0;
    int32_t max = 0;
    int32_t page = 0;
    int32_t pos = 0;
    bool Shown() const { return max >= 1; }
};

enum class ScrollCode { kLineBack, kLineForward, kPageBack, kPageForward, kThumbTrack };

// Where a scroll bar command moves a position, kept within 0 .. limit (a
// negative limit counts as 0).
int32_t ScrolledPosition(ScrollCode code,
                         int32_t pos,
                         int32_t lineStep,
                         int32_t pageStep,
                         int32_t trackPos,
                         int32_t limit);

// What the CPU, Stack and Profile displays draw inside the pane; the pane
// keeps the frame (header band, rows, scrolling) for all modes.
class GraphModeView {
  public:
    virtual ~GraphModeView() = default;
    virtual void DrawRow(Canvas& canvas, const Rect& row, const EVENT_LIST_TYPE& line) = 0;
    virtual void DrawAxis(Canvas& canvas, const Rect& header) = 0;
    virtual std::string HeaderText(int32_t x, int32_t y) = 0;
};

// The state saved when leaving Event Timelines mode.
struct SavedTimelineState {
    bool detailTracking = false;
    bool canZoomIn = true;
    bool hScrollShown = false;
    double scrollX = 0.0;
    double contentWidth = 0.0;
};

// What a mouse move asks of the window.
struct PointerResult {
    bool repaint = false;        // the pane changed (drag zoom or scroll)
    bool headerChanged = false;  // header text rewritten
    bool detailUpdate = false;   // the detail window should take detailIndex
    int32_t detailIndex = -1;    // -1: hide the detail window
};

class TimelineGraphPane {
  public:
    static constexpr int32_t kMaxZoomLevel = 10000;
    // The largest range the horizontal bar counts in.
    static constexpr double kMaxBarRange = 2e9;
    static constexpr double kMaxContentWidth = 1e18;
    static constexpr int32_t kZoomInStep = 125;
    static constexpr int32_t kZoomOutStep = -75;
    static constexpr const char* kNoEventsText =
        "No Events to Display. Make sure KVO_CFG_EVB is 1 and EVB_SIZE is not zero.";

    explicit TimelineGraphPane(TimelineData& data);

    TimelineData& Data() { return data_; }
    RowMetrics& Metrics() { return metrics_; }
    const RowMetrics& Metrics() const { return metrics_; }

    // Re-reads the data range and row count (new capture) and arms the first
    // size event; the per-line drawing tables are rebuilt on next use.
    void InitFromModel();
    void setFontSize(int32_t size);
    // The next size event sets contentWidth again (the window's own first
    // layout, before the user has seen the pane).
    void ArmFirstSize() { firstSizeArmed_ = true; }
    // The pane's client size; ignored below 10 x 10 pixels.
    void Size(int32_t width, int32_t height);
    void recomputeView(double a = 0.0, double b = 0.0);
    void UpdateHScroll();
    void UpdateVScroll();

    bool zoomBy(double delta);
    void ZoomInMax();
    void ZoomOutMax();
    // Horizontal scroll by d content pixels; false when nothing moved.
    bool scrollBy(double d);
    bool HScroll(ScrollCode code, int32_t trackPos = 0);
    // Vertical scroll; returns the pixels the body moved (0: none).
    int32_t VScroll(ScrollCode code, int32_t trackPos = 0);

    void Paint(Canvas& canvas);
    // Crosshair (by inversion) and reference line, as drawn after a paint.
    void PaintOverlay(Canvas& canvas) const;

    PointerResult MouseMove(int32_t x, int32_t y, bool leftHeld);
    void LeftDown(int32_t x, int32_t y);
    void LeftUp();
    void RightDown();
    void MouseLeave();
    void ClearReference();
    // Record index of the event under the pointer, -1 for none.
    int32_t HitTest() const;

    // Top-left of the Event Detail window for the pointer at pane (x, y),
    // whose screen position is (screenX, screenY); keeps the chosen sides.
    Point DetailWindowPosition(int32_t screenX, int32_t screenY, kvo::Size window);

    void SaveTimelineState();
    // Takes the saved state back (once) when there is one.
    void RestoreTimelineState();
    std::optional<SavedTimelineState> SavedState() const { return saved_; }
    // A new display starts with an empty header text.
    void SetDisplayMode(int32_t mode);
    void SetModeView(int32_t mode, GraphModeView* view);

    double TimeAt(int32_t x) const;
    std::string HeaderText() const { return headerText_; }
    void UpdateHeaderText();
    Rect HeaderRect() const;  // pane coordinates
    int32_t RowCount() const { return rowCount_; }
    const ScrollBarState& HBar() const { return hbar_; }
    const ScrollBarState& VBar() const { return vbar_; }
    int32_t ClientHeight() const { return metrics_.clientHeight; }
    RowIndexCache& Cache() { return cache_; }

    // The display and the window's switches, kept here for the frame and
    // the names pane.
    int32_t displayMode() const { return displayMode_; }
    const LineFilters& filters() const { return filters_; }
    void SetFilters(const LineFilters& filters) { filters_ = filters; }
    bool crosshairOn() const { return crosshairOn_; }
    void SetCrosshair(bool on) { crosshairOn_ = on; }
    bool detailTracking() const { return detailTracking_; }
    void SetDetailTracking(bool on) { detailTracking_ = on; }
    bool errorWindowOpen() const { return errorWindowOpen_; }
    void SetErrorWindowOpen(bool open) { errorWindowOpen_ = open; }
    bool stackInBytes() const { return stackInBytes_; }
    void SetStackInBytes(bool bytes) { stackInBytes_ = bytes; }
    bool horizontalGuidelines() const { return horizontalGuidelines_; }
    bool verticalGuidelines() const { return verticalGuidelines_; }
    void SetGuidelines(bool horizontal, bool vertical);

    // The time axis; zooming and scrolling change it.
    double dataStart() const { return dataStart_; }
    double dataEnd() const { return dataEnd_; }
    double fullSpan() const { return dataEnd_ - dataStart_; }
    double viewStart() const { return viewStart_; }
    double viewEnd() const { return viewEnd_; }
    double viewSpan() const { return viewSpan_; }
    double clientWidth() const { return clientWidth_; }
    double contentWidth() const { return contentWidth_; }
    double scrollX() const { return scrollX_; }
    double zoomLevel() const { return zoomLevel_; }
    bool canZoomIn() const { return canZoomIn_; }
    bool hScrollShown() const { return hScrollShown_; }
    int32_t contentHeight() const { return contentHeight_; }
    // The height of the rows a display painted itself (Profile).
    void SetContentHeight(int32_t height) { contentHeight_ = height; }

    // The reference line and the pointer.
    double referenceTime() const { return referenceTime_; }
    bool referenceSet() const { return referenceSet_; }
    int32_t referencePixel() const { return referencePixel_; }
    int32_t cursorX() const { return cursorX_; }
    int32_t cursorY() const { return cursorY_; }
    double cursorTime() const { return cursorTime_; }

  private:
    void DrawVerticalGuidelines(Canvas& canvas);
    void DrawHeader(Canvas& canvas);
    bool InView(double t) const { return viewStart_ <= t && t <= viewEnd_; }
    GraphModeView* ModeView() const;

    TimelineData& data_;
    RowMetrics metrics_;
    RowIndexCache cache_;
    RowPictureCache pictures_;
    std::string headerText_ = " ";
    bool firstSizeArmed_ = true;
    ScrollBarState hbar_;
    double hbarScale_ = 1.0;  // content pixels per step of the horizontal bar
    ScrollBarState vbar_;
    int32_t lastVClientHeight_ = 0;
    int32_t rowCount_ = 0;
    int32_t paintedContentHeight_ = -1;
    bool dragging_ = false;
    bool dragInHeader_ = false;
    int32_t dragX_ = 0;
    bool detailRight_ = true;
    bool detailBelow_ = true;
    std::optional<SavedTimelineState> saved_;
    GraphModeView* modeViews_[5] = {};

    int32_t displayMode_ = kModeEventTimelines;
    LineFilters filters_;
    bool crosshairOn_ = false;
    bool detailTracking_ = false;
    bool errorWindowOpen_ = false;
    bool stackInBytes_ = false;
    bool horizontalGuidelines_ = false;
    bool verticalGuidelines_ = false;
    double dataStart_ = 0.0;
    double dataEnd_ = 0.0;
    double viewStart_ = 0.0;
    double viewEnd_ = 0.0;
    // The time the client width stands for, kept apart from the range:
    // the whole capture is shown as dataStart_ .. dataEnd_ while the span
    // comes from the content width, and a scrolled view ends at
    // start + span, from which end - start may differ in the last bit.
    double viewSpan_ = 0.0;
    double clientWidth_ = 500.0;
    double contentWidth_ = 500.0;
    double scrollX_ = 0.0;
    double zoomLevel_ = 0.0;
    bool canZoomIn_ = true;
    bool hScrollShown_ = false;
    int32_t contentHeight_ = 0;
    double referenceTime_ = 0.0;
    bool referenceSet_ = false;
    int32_t referencePixel_ = -1;
    int32_t cursorX_ = 0;
    int32_t cursorY_ = 0;
    double cursorTime_ = 0.0;
};

}  // namespace kvo
