/*
 * Runs the timeline graph pane. It maps the data set's time range onto a content width that
 * zooming multiplies and scrolling moves across, keeps both scroll bars in step, and paints the
 * rows of the chosen display with a header and overlays. It also tracks the pointer for the header
 * text, the reference mark and the event under the cursor. The view (viewStart_, viewEnd_,
 * viewSpan_) is derived from scrollX_ and contentWidth_ by recomputeView, so each zoom or scroll
 * change is followed by recomputeView and UpdateHScroll. InitFromModel resets the caches and the
 * view to the full range of the data.
 */
#include "viewer/timeline/graph_pane.h"

#include <algorithm>
#include <cmath>

#include "viewer/platform/str_format.h"
#include "viewer/platform/text_fit.h"
#include "viewer/timeline/format_time.h"

namespace kvo {

TimelineGraphPane::TimelineGraphPane(TimelineData& data) : data_(data) {
    InitFromModel();
}

void TimelineGraphPane::InitFromModel() {
    cache_.Clear();
    pictures_.Clear();
    dataStart_ = data_.FirstTime();
    dataEnd_ = data_.LastTime();
    // A reversed or NaN range collapses to one instant, so the end never lies before the start.
    if (!(dataEnd_ >= dataStart_))
        dataEnd_ = dataStart_;
    viewStart_ = dataStart_;
    viewEnd_ = dataEnd_;
    viewSpan_ = fullSpan();
    // A first estimate with six extra rows. Paint replaces it with a height taken from the rows it
    // counts.
    contentHeight_ = (data_.LineCount() + 6) * metrics_.lineHeight;
    // -1 matches no real height, so the first Paint resets scrollY and updates the vertical bar.
    paintedContentHeight_ = -1;
    // The next Size call that passes its check takes its width as the initial content width.
    firstSizeArmed_ = true;
    recomputeView();
}

void TimelineGraphPane::setFontSize(int32_t size) {
    // Sizes are clamped to 2..30, and the row height is 1.5 times the size, rounded down: 12 gives
    // 18, 13 gives 19.
    size = std::clamp(size, 2, 30);
    metrics_.normalFont = Font{"Courier", size, kFontWeightMedium};
    metrics_.boldFont = Font{"Courier", size, kFontWeightBold};
    metrics_.lineHeight = size + size / 2;
    recomputeView();
}

void TimelineGraphPane::SetGuidelines(bool horizontal, bool vertical) {
    horizontalGuidelines_ = horizontal;
    verticalGuidelines_ = vertical;
}

void TimelineGraphPane::Size(int32_t width, int32_t height) {
    // Sizes below 10 pixels in either direction are ignored and leave the view unchanged.
    if (width < 10 || height < 10)
        return;
    if (firstSizeArmed_) {
        contentWidth_ = width;
        firstSizeArmed_ = false;
    }
    clientWidth_ = width;
    metrics_.clientHeight = height;
    recomputeView();
    // The horizontal bar is only set up in the event timeline mode.
    if (displayMode_ == kModeEventTimelines)
        UpdateHScroll();
    UpdateVScroll();
}

// With a valid range (a < b, both above 1e-6), the view is set to it and the content width and
// scroll follow from it. Otherwise the span comes from the content width, and the start comes from
// scrollX_ while the bar is shown. For example, a full span of 10 s, client 500 and content 2000
// give a 2.5 s view, and scrollX_ 1000 starts it about 5.0 s past the data start.
void TimelineGraphPane::recomputeView(double a, double b) {
    // Content is never narrower than the client, and a view that fits has no scroll.
    if (clientWidth_ >= contentWidth_) {
        contentWidth_ = clientWidth_;
        scrollX_ = 0.0;
    }
    if (a > 1e-6 && b > 1e-6 && b > a && fullSpan() > 0.0) {
        viewStart_ = a;
        viewEnd_ = b;
        viewSpan_ = b - a;
        contentWidth_ = fullSpan() * clientWidth_ / viewSpan_;
        scrollX_ = (a - dataStart_) * (contentWidth_ - 1) / fullSpan();
    } else {
        viewSpan_ = contentWidth_ > 0.0 ? fullSpan() * clientWidth_ / contentWidth_ : fullSpan();
        if (hbar_.Shown() && contentWidth_ > 1.0) {
            viewStart_ = scrollX_ * fullSpan() / (contentWidth_ - 1) + dataStart_;
            viewEnd_ = viewStart_ + viewSpan_;
        } else {
            viewStart_ = dataStart_;
            viewEnd_ = dataEnd_;
        }
    }
    // The view never begins before the data, and the end follows so the span is kept.
    if (viewStart_ < dataStart_) {
        viewStart_ = dataStart_;
        viewEnd_ = dataStart_ + viewSpan_;
    }
    // A scroll within 3 pixels of the limit m (extra width, at most kMaxContentWidth) snaps to m +
    // 3, or to m when m is 50 or less.
    const auto m = static_cast<int64_t>(std::min(contentWidth_ - clientWidth_, kMaxContentWidth));
    if (scrollX_ >= static_cast<double>(m - 3))
        scrollX_ = static_cast<double>(m > 50 ? m + 3 : m);
}

void TimelineGraphPane::UpdateHScroll() {
    if (displayMode_ == kModeEventTimelines && contentWidth_ > clientWidth_) {
        scrollX_ = std::clamp(scrollX_, 0.0, contentWidth_ - 1);
        // Content wider than a bar can count is counted in coarser steps;
        // the scroll position itself stays exact.
        const double range = contentWidth_ - 1;
        // Example: with a range of three times kMaxBarRange, each bar unit stands for 3 pixels.
        // Thumb positions are scaled back by hbarScale_ in HScroll.
        hbarScale_ = range > kMaxBarRange ? range / kMaxBarRange : 1.0;
        const double max = std::floor(range / hbarScale_);
        hbar_ =
            ScrollBarState{0, static_cast<int32_t>(max),
                           static_cast<int32_t>(std::clamp(clientWidth_ / hbarScale_, 1.0, max)),
                           static_cast<int32_t>(std::clamp(scrollX_ / hbarScale_, 0.0, max))};
        hScrollShown_ = true;
    } else {
        hbarScale_ = 1.0;
        hbar_ = ScrollBarState{};
        // Without a bar, the content shrinks to the client width, so the whole range fits the
        // pane.
        contentWidth_ = clientWidth_;
        hScrollShown_ = false;
    }
}

void TimelineGraphPane::UpdateVScroll() {
    const int32_t ch = metrics_.clientHeight;
    if (ch < contentHeight_) {
        vbar_ = ScrollBarState{0, contentHeight_ - 1, ch, 0};
        // The bar spans the content height, and scrollY is kept within 0..content - client - 1.
        metrics_.scrollY = std::max(0, std::min(metrics_.scrollY, contentHeight_ - ch - 1));
    } else {
        // When the content fits and the client grew, scrollY moves back by the previous client
        // height, floored at 0.
        if (ch > lastVClientHeight_)
            metrics_.scrollY = std::max(0, metrics_.scrollY - lastVClientHeight_);
        vbar_ = ScrollBarState{};
    }
    lastVClientHeight_ = ch;
    vbar_.pos = metrics_.scrollY;
}

bool TimelineGraphPane::zoomBy(double delta) {
    // The level stays within 0..kMaxZoomLevel, and the step actually taken sets the factor. Delta
    // 30 gives 1.1 (a narrower view), while -30 gives 0.9 (a wider one).
    const double d = std::clamp(zoomLevel_ + delta, 0.0, double(kMaxZoomLevel)) - zoomLevel_;
    if (d == 0.0)
        return false;
    zoomLevel_ += d;
    recomputeView();
    const double factor = std::clamp(d / 300.0 + 1.0, 0.05, 4.0);
    const double oldSpan = viewSpan_;
    const double newSpan = viewSpan_ / factor;
    // The zoom is refused when zooming in on a view already under 1/10000 of the full span, or
    // when the new span would not exceed the data's smallest interval.
    const bool refused =
        (viewSpan_ < fullSpan() / 10000.0 && factor > 1.0) || !(newSpan > data_.MinInterval());
    if (refused) {
        viewSpan_ = oldSpan;
        canZoomIn_ = false;
        return false;
    }
    canZoomIn_ = true;
    // A reference mark that is in view stays at the same fraction of the width. At f = 0.25, a
    // quarter of the removed span comes off the left and three quarters off the right.
    if (referenceSet_ && InView(referenceTime_) && viewSpan_ > 0.0) {
        const double f = (referenceTime_ - viewStart_) / viewSpan_;
        viewStart_ += f * (viewSpan_ - newSpan);
        viewEnd_ -= (1.0 - f) * (viewSpan_ - newSpan);
    } else {
        // Otherwise the zoom centres on the view, and the reference no longer steers later zooms.
        referenceSet_ = false;
        const double centre = (viewStart_ + viewEnd_) / 2.0;
        viewStart_ = centre - newSpan / 2.0;
        viewEnd_ = centre + newSpan / 2.0;
    }
    // The content width scales by the same factor as the span shrinks, and scrollX_ is then placed
    // at the new view start.
    contentWidth_ *= factor;
    scrollX_ =
        fullSpan() > 0.0 ? (viewStart_ - dataStart_) * (contentWidth_ - 1) / fullSpan() : 0.0;
    // The bar first, so that the view is read from the new scroll position
    // even on the first zoom in (when the bar had no range yet).
    UpdateHScroll();
    recomputeView();
    UpdateHScroll();
    return true;
}

void TimelineGraphPane::ZoomInMax() {
    // Zooms around the reference when it is in view, otherwise around the end of the data. If the
    // data gives no window, nothing changes.
    const double t = referenceSet_ && InView(referenceTime_) ? referenceTime_ : dataEnd_;
    double start = 0.0;
    double end = 0.0;
    if (!data_.ZoomWindow(4, t, start, end))
        return;
    zoomLevel_ = 5000;
    canZoomIn_ = true;
    recomputeView(start, end);
    UpdateHScroll();
}

void TimelineGraphPane::ZoomOutMax() {
    // Returns to the whole range with no scroll. Since content equals client, UpdateHScroll then
    // hides the bar.
    viewStart_ = dataStart_;
    viewEnd_ = dataEnd_;
    contentWidth_ = clientWidth_;
    scrollX_ = 0.0;
    zoomLevel_ = 0.0;
    canZoomIn_ = true;
    recomputeView();
    UpdateHScroll();
}

bool TimelineGraphPane::scrollBy(double d) {
    // The limit is the content width beyond the client, truncated to whole pixels. A move that
    // clamps to no change returns false, so MouseMove asks for no repaint.
    const double maxX = static_cast<double>(static_cast<int64_t>(contentWidth_ - clientWidth_));
    const double target = std::clamp(scrollX_ + d, 0.0, std::max(maxX, 0.0));
    d = target - scrollX_;
    if (d == 0.0)
        return false;
    scrollX_ += d;
    recomputeView();
    UpdateHScroll();
    return true;
}

// Works in 64 bits, so pos plus a step cannot overflow before the clamp to 0..limit. A negative
// limit gives 0.
int32_t ScrolledPosition(ScrollCode code,
                         int32_t pos,
                         int32_t lineStep,
                         int32_t pageStep,
                         int32_t trackPos,
                         int32_t limit) {
    int64_t target = pos;
    switch (code) {
        case ScrollCode::kLineBack:
            target -= lineStep;
            break;
        case ScrollCode::kLineForward:
            target += lineStep;
            break;
        case ScrollCode::kPageBack:
            target -= pageStep;
            break;
        case ScrollCode::kPageForward:
            target += pageStep;
            break;
        case ScrollCode::kThumbTrack:
            target = trackPos;
            break;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(target, 0, std::max(limit, 0)));
}

bool TimelineGraphPane::HScroll(ScrollCode code, int32_t trackPos) {
    switch (code) {
        case ScrollCode::kLineBack:
            // Arrows move an eighth of the width and pages the whole width. The thumb position is
            // in bar units, so it is scaled back to pixels by hbarScale_.
            return scrollBy(-clientWidth_ * 0.125);
        case ScrollCode::kLineForward:
            return scrollBy(clientWidth_ * 0.125);
        case ScrollCode::kPageBack:
            return scrollBy(-clientWidth_);
        case ScrollCode::kPageForward:
            return scrollBy(clientWidth_);
        case ScrollCode::kThumbTrack:
            return scrollBy(trackPos * hbarScale_ - scrollX_);
    }
    return false;
}

int32_t TimelineGraphPane::VScroll(ScrollCode code, int32_t trackPos) {
    // The limit is the content height beyond the client height. A move that clamps to no change
    // returns 0.
    const int32_t limit = contentHeight_ - metrics_.clientHeight;
    const int32_t target = ScrolledPosition(code, metrics_.scrollY, metrics_.lineHeight,
                                            metrics_.clientHeight, trackPos, limit);
    const int32_t d = target - metrics_.scrollY;
    if (d == 0)
        return 0;
    metrics_.scrollY = target;
    recomputeView();
    UpdateVScroll();
    return d;
}

GraphModeView* TimelineGraphPane::ModeView() const {
    // Modes 1 to 4 index modeViews_, and any other mode has no view.
    if (displayMode_ < 1 || displayMode_ > 4)
        return nullptr;
    return modeViews_[displayMode_];
}

// Only modes 2 to 4 can be given a view; other modes are ignored.
void TimelineGraphPane::SetModeView(int32_t mode, GraphModeView* view) {
    if (mode >= 2 && mode <= 4)
        modeViews_[mode] = view;
}

Rect TimelineGraphPane::HeaderRect() const {
    return Rect{0, 0, static_cast<int32_t>(clientWidth_), metrics_.HeaderHeight()};
}

void TimelineGraphPane::DrawVerticalGuidelines(Canvas& canvas) {
    // One line per pixel column that holds a task switch: drawing the same
    // line again changes nothing.
    const Rect row{0, 0, static_cast<int32_t>(clientWidth_), 0};
    // The switch times must be sorted for partition_point. The walk starts at the first switch
    // after viewStart_.
    const std::vector<double>& times = cache_.TaskSwitchTimes(data_);
    auto it =
        std::partition_point(times.begin(), times.end(), [&](double t) { return t <= viewStart_; });
    const int32_t top = metrics_.scrollY;
    const int32_t bottom = metrics_.scrollY + metrics_.clientHeight;
    while (it != times.end() && *it < viewEnd_) {
        const int64_t x = TimeToPixel(row, viewStart_, viewEnd_, *it);
        const auto xi = static_cast<int32_t>(x);
        canvas.DrawLine(Point{xi, top}, Point{xi, bottom}, timeline_colors::kGuideline);
        // The first switch right of this column, searched outwards from here.
        const auto sameColumn = [&](double t) {
            return t < viewEnd_ && TimeToPixel(row, viewStart_, viewEnd_, t) <= x;
        };
        // Steps of 1, 2, 4 and so on skip switches in the same column, then a binary search within
        // the last step finds the first switch in a new column. With switches 0 to 4 in one
        // column, checks at 0 and 2 advance to 3, index 6 fails, and the search over 3..6 lands on
        // 5.
        std::ptrdiff_t step = 1;
        while (times.end() - it > step && sameColumn(it[step - 1])) {
            it += step;
            step *= 2;
        }
        it = std::partition_point(it, it + std::min<std::ptrdiff_t>(step, times.end() - it),
                                  sameColumn);
    }
}

void TimelineGraphPane::Paint(Canvas& canvas) {
    canvas.SetOrigin(Point{0, metrics_.scrollY});
    canvas.SetFont(metrics_.normalFont);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    canvas.SetTextColor(colors::kBlack);
    // With no events, the kModeEventTimelines and kModeCpuUsage displays show only the message.
    const bool noEvents = data_.EventCount() == 0 &&
                          (displayMode_ == kModeEventTimelines || displayMode_ == kModeCpuUsage);
    if (noEvents) {
        // In as many lines as the pane's width needs, never cut at its edge.
        const int32_t lh = metrics_.lineHeight;
        int32_t y = 50;
        for (const std::string& line :
             WrapWords(canvas, kNoEventsText, static_cast<int32_t>(clientWidth_) - 30 - 2)) {
            canvas.DrawTextAt(Point{30, y}, line, kAnchorLeft | kAnchorTop);
            y += lh;
        }
    } else {
        if (displayMode_ == kModeEventTimelines && verticalGuidelines_)
            DrawVerticalGuidelines(canvas);
        const int32_t lh = metrics_.lineHeight;
        int32_t k = 0;
        GraphModeView* modeView = ModeView();
        // LineVisible gives -1 past the last line and 1 for a shown line. Hidden lines and null
        // tasks take no row. k counts every shown row, including rows outside the band, which are
        // not drawn.
        for (int32_t i = 0; i < kMaxDrawnLines; ++i) {
            const int v = data_.LineVisible(i, filters_);
            if (v == -1)
                break;
            if (v != 1 || TimelineData::IsNullTask(data_.Line(i)->name))
                continue;
            ++k;
            const int32_t top = metrics_.RowTop(k);
            if (!metrics_.RowInBand(top))
                continue;
            const Rect row{0, top, static_cast<int32_t>(clientWidth_), top + lh};
            if (displayMode_ == kModeEventTimelines) {
                RowContext ctx{&data_, row, viewStart_, viewEnd_, horizontalGuidelines_, &cache_};
                pictures_.Draw(canvas, ctx, *data_.Line(i));
            } else if (modeView != nullptr) {
                modeView->DrawRow(canvas, row, *data_.Line(i));
            }
        }
        rowCount_ = k;
        // The content height is the counted rows plus three, in row heights, plus 3 pixels: 10
        // rows of 18 give 237. A changed height resets the scroll to the top and resizes the bar.
        contentHeight_ = (k + 3) * lh + 3;
        if (contentHeight_ != paintedContentHeight_) {
            paintedContentHeight_ = contentHeight_;
            metrics_.scrollY = 0;
            UpdateVScroll();
        }
    }
    // The header and overlay come last, so they are drawn over any row beneath them.
    DrawHeader(canvas);
    PaintOverlay(canvas);
}

void TimelineGraphPane::DrawHeader(Canvas& canvas) {
    const int32_t y = metrics_.scrollY;
    const int32_t h = metrics_.HeaderHeight();
    const auto w = static_cast<int32_t>(clientWidth_);
    const Rect band{0, y, w, y + h};
    canvas.FillRect(band, timeline_colors::kHeaderFill);
    canvas.Draw3dEdge(band, timeline_colors::kEdgeLight, timeline_colors::kEdgeDark);
    // The separating line runs to the content width when that is wider than the pane.
    canvas.DrawLine(Point{0, y + h}, Point{std::max(w, static_cast<int32_t>(contentWidth_)), y + h},
                    colors::kBlack);
    canvas.SetFont(metrics_.boldFont);
    canvas.SetTextColor(colors::kBlack);
    // The time axis fills the band below the text row, and is only drawn for the timelines when
    // there are events.
    const Rect axis{0, y + metrics_.lineHeight, w, y + h};
    if (displayMode_ == kModeEventTimelines) {
        if (data_.EventCount() > 0)
            DrawTimeAxis(canvas, axis, 5, viewStart_, viewEnd_);
    } else if (GraphModeView* view = ModeView()) {
        view->DrawAxis(canvas, band);
    }
    // The header text row.
    canvas.SetBackgroundMode(BackgroundMode::kOpaque);
    canvas.SetTextBackground(timeline_colors::kHeaderFill);
    // Fields that do not fit the pane are left out whole.
    const Rect text{1, y + 1, w - 1, y + metrics_.lineHeight};
    canvas.DrawTextInRect(text, LeadingFieldsThatFit(canvas, headerText_, text.Width()),
                          kTextLeft | kTextVCenter);
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
}

void TimelineGraphPane::PaintOverlay(Canvas& canvas) const {
    const int32_t y0 = metrics_.scrollY;
    const int32_t h = metrics_.HeaderHeight();
    const int32_t ch = metrics_.clientHeight;
    // The crosshair is drawn by inverting a 1-pixel column and row, both kept below the header. A
    // cursor at (0, 0) means no position, so nothing is drawn.
    if (crosshairOn_ && (cursorX_ != 0 || cursorY_ != 0)) {
        canvas.InvertRect(Rect{cursorX_, y0 + h + 2, cursorX_ + 1, y0 + ch - 2});
        canvas.InvertRect(
            Rect{2, y0 + cursorY_, static_cast<int32_t>(clientWidth_) - 2, y0 + cursorY_ + 1});
    }
    // The reference line is placed from its time, not from the stored pixel, so it follows zoom
    // and scroll. x is clamped to ±1e6 before the conversion to int.
    if (displayMode_ == kModeEventTimelines && referencePixel_ != -1 && viewSpan_ > 0.0) {
        const double x = (referenceTime_ - viewStart_) * clientWidth_ / viewSpan_;
        const auto xi = static_cast<int32_t>(std::clamp(x, -1e6, 1e6));
        canvas.DrawLine(Point{xi, y0 + h + 2}, Point{xi, y0 + ch - 2}, colors::kBlack);
    }
}

// Example: a 2 s view starting at 10 s over 400 pixels puts x = 100 at 10.5 s.
double TimelineGraphPane::TimeAt(int32_t x) const {
    return clientWidth_ > 0.0 ? x * viewSpan_ / clientWidth_ + viewStart_ : viewStart_;
}

void TimelineGraphPane::SetDisplayMode(int32_t mode) {
    // The header text belongs to the display that wrote it; the next
    // pointer move writes the new display's.
    if (mode != displayMode_)
        headerText_.assign(1, ' ');
    displayMode_ = mode;
}

// With a reference set, Delta is the cursor time minus the reference time. Otherwise the row shows
// the internal error code, or the drag hint when there is none. kModeProfile keeps the text it
// already has.
void TimelineGraphPane::UpdateHeaderText() {
    if (displayMode_ == kModeEventTimelines) {
        if (data_.EventCount() == 0)
            return;
        if (referencePixel_ != -1) {
            headerText_ =
                StrFormat(" Time %s      Delta %s        ", formatTime(cursorTime_).c_str(),
                          formatTime(cursorTime_ - referenceTime_).c_str());
        } else if (data_.InternalError() != 0) {
            headerText_ = StrFormat(" Time %s     InternalError=0x%x                           ",
                                    formatTime(cursorTime_).c_str(), data_.InternalError());
        } else {
            headerText_ = StrFormat(" Time %s                 Drag Me to ZOOM              ",
                                    formatTime(cursorTime_).c_str());
        }
    } else if (displayMode_ != kModeProfile) {
        if (GraphModeView* view = ModeView())
            headerText_ = view->HeaderText(cursorX_, cursorY_);
    }
}

PointerResult TimelineGraphPane::MouseMove(int32_t x, int32_t y, bool leftHeld) {
    PointerResult result;
    // A drag that began in the header zooms by 3 levels per pixel, in the timelines only. A drag
    // below the header scrolls against the pointer, so the content follows the pointer.
    if (leftHeld && dragging_) {
        const int32_t dx = x - dragX_;
        dragX_ = x;
        if (dx != 0) {
            if (dragInHeader_) {
                if (displayMode_ == kModeEventTimelines)
                    result.repaint = zoomBy(3.0 * dx);
            } else {
                result.repaint = scrollBy(-dx);
            }
        }
    }
    const int32_t h = metrics_.HeaderHeight();
    if (crosshairOn_) {
        // With the crosshair on, a position outside the graph area below the header clears the
        // cursor, which hides the crosshair.
        cursorX_ = cursorY_ = 0;
        if (x > 0 && x <= clientWidth_ - 1 && y >= h + 1 && y <= metrics_.clientHeight - 1) {
            cursorX_ = x;
            cursorY_ = y;
            cursorTime_ = TimeAt(x);
        }
    } else {
        cursorX_ = x;
        cursorY_ = y;
        cursorTime_ = TimeAt(x);
    }
    // With the pointer in or within 3 pixels below the header, the header text and the detail
    // window stay as they are.
    if (cursorY_ <= h + 3)
        return result;
    UpdateHeaderText();
    result.headerChanged = true;
    // Events pop up over the timelines only, never over the other displays.
    if (detailTracking_ && displayMode_ == kModeEventTimelines) {
        result.detailUpdate = true;
        result.detailIndex = HitTest();
    }
    return result;
}

// Takes the nearest mark of any kind, searched within 8 pixels, if it lies within 7 pixels; an
// error mark within 4 pixels wins over it. For example, at 0.01 s per pixel, an event 0.05 s away
// is taken unless an error lies within 0.04 s.
int32_t TimelineGraphPane::HitTest() const {
    const int32_t h = metrics_.HeaderHeight();
    if (cursorX_ <= 1 || cursorY_ < h + 4 || !(viewSpan_ > 0.0) || clientWidth_ <= 0.0)
        return -1;
    const EVENT_LIST_TYPE* line = data_.FindLineByKey(metrics_.RowAt(cursorY_));
    if (line == nullptr)
        return -1;
    const double secondsPerPixel = viewSpan_ / clientWidth_;
    const auto distance = [&](double t) { return std::fabs(t - cursorTime_) / secondsPerPixel; };
    const NearestResult a =
        data_.NearestMark(*line, cursorTime_, kAnyMarkKind, 8.0 * secondsPerPixel);
    if (a.recordIndex < 0 || distance(a.time) > 7.0)
        return -1;
    const NearestResult b =
        data_.NearestMark(*line, cursorTime_, kEventError, 5.0 * secondsPerPixel);
    if (b.recordIndex >= 0 && distance(b.time) <= 4.0)
        return b.recordIndex;
    return a.recordIndex;
}

void TimelineGraphPane::LeftDown(int32_t x, int32_t y) {
    dragging_ = true;
    dragX_ = x;
    // Where the press lands decides, for the whole drag, whether it zooms (in the header) or
    // scrolls.
    dragInHeader_ = y < metrics_.HeaderHeight();
}

void TimelineGraphPane::LeftUp() {
    dragging_ = false;
}

void TimelineGraphPane::ClearReference() {
    referencePixel_ = -1;
    referenceSet_ = false;
}

void TimelineGraphPane::RightDown() {
    // The old reference is always cleared. A press at or below the header's height sets a new one
    // at the cursor, with its pixel in content coordinates (cursor plus scroll), clamped to
    // 0..kMaxBarRange.
    ClearReference();
    if (cursorY_ >= metrics_.HeaderHeight()) {
        referenceTime_ = cursorTime_;
        referenceSet_ = true;
        referencePixel_ = static_cast<int32_t>(std::clamp(cursorX_ + scrollX_, 0.0, kMaxBarRange));
    }
}

void TimelineGraphPane::MouseLeave() {
    cursorX_ = cursorY_ = 0;
}

Point TimelineGraphPane::DetailWindowPosition(int32_t screenX, int32_t screenY, kvo::Size window) {
    const auto w = static_cast<int32_t>(clientWidth_);
    const int32_t h = metrics_.clientHeight;
    // The window goes right of or below the pointer while it is in the left or top third, and left
    // of or above it in the right or bottom third. In the middle third it keeps its last side, so
    // it does not flip back and forth. It is placed 20 pixels from the pointer.
    if (cursorX_ < w / 3)
        detailRight_ = true;
    else if (cursorX_ > 2 * w / 3)
        detailRight_ = false;
    if (cursorY_ < h / 3)
        detailBelow_ = true;
    else if (cursorY_ > 2 * h / 3)
        detailBelow_ = false;
    const int32_t left = detailRight_ ? screenX + 20 : screenX - 20 - window.width;
    const int32_t top = detailBelow_ ? screenY + 20 : screenY - 20 - window.height;
    return Point{left, top};
}

void TimelineGraphPane::SaveTimelineState() {
    // Keeps the tracking, zoom and horizontal scroll state, then switches tracking, zoom in and
    // the bar flag off. RestoreTimelineState brings them back.
    saved_ =
        SavedTimelineState{detailTracking_, canZoomIn_, hScrollShown_, scrollX_, contentWidth_};
    detailTracking_ = false;
    canZoomIn_ = false;
    hScrollShown_ = false;
}

void TimelineGraphPane::RestoreTimelineState() {
    // Without an earlier save, restoring does nothing.
    if (!saved_)
        return;
    detailTracking_ = saved_->detailTracking;
    canZoomIn_ = saved_->canZoomIn;
    hScrollShown_ = saved_->hScrollShown;
    scrollX_ = saved_->scrollX;
    contentWidth_ = saved_->contentWidth;
    // Restored once: the state changes from here on.
    saved_.reset();
}

}  // namespace kvo
