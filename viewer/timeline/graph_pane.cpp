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
    dataStart = data_.FirstTime();
    dataEnd = data_.LastTime();
    if (!(dataEnd >= dataStart))
        dataEnd = dataStart;
    viewStart = dataStart;
    viewEnd = dataEnd;
    viewSpan = fullSpan = dataEnd - dataStart;
    contentHeight = (data_.LineCount() + 6) * metrics_.lineHeight;
    paintedContentHeight_ = -1;
    firstSizeArmed_ = true;
    recomputeView();
}

void TimelineGraphPane::setFontSize(int32_t size) {
    size = std::clamp(size, 2, 30);
    metrics_.normalFont = Font{"Courier", size, kFontWeightMedium};
    metrics_.boldFont = Font{"Courier", size, kFontWeightBold};
    metrics_.lineHeight = size + size / 2;
    recomputeView();
}

void TimelineGraphPane::Size(int32_t width, int32_t height) {
    if (width < 10 || height < 10)
        return;
    if (firstSizeArmed_) {
        contentWidth = width;
        firstSizeArmed_ = false;
    }
    clientWidth = width;
    metrics_.clientHeight = height;
    recomputeView();
    if (displayMode == kModeEventTimelines)
        UpdateHScroll();
    UpdateVScroll();
}

void TimelineGraphPane::recomputeView(double a, double b) {
    if (clientWidth >= contentWidth) {
        contentWidth = clientWidth;
        scrollX = 0.0;
    }
    if (a > 1e-6 && b > 1e-6 && b > a && fullSpan > 0.0) {
        viewStart = a;
        viewEnd = b;
        viewSpan = b - a;
        contentWidth = fullSpan * clientWidth / viewSpan;
        scrollX = (a - dataStart) * (contentWidth - 1) / fullSpan;
    } else {
        viewSpan = contentWidth > 0.0 ? fullSpan * clientWidth / contentWidth : fullSpan;
        if (hbar_.Shown() && contentWidth > 1.0) {
            viewStart = scrollX * fullSpan / (contentWidth - 1) + dataStart;
            viewEnd = viewStart + viewSpan;
        } else {
            viewStart = dataStart;
            viewEnd = dataEnd;
        }
    }
    if (viewStart < dataStart) {
        viewStart = dataStart;
        viewEnd = dataStart + viewSpan;
    }
    const auto m = static_cast<int64_t>(std::min(contentWidth - clientWidth, kMaxContentWidth));
    if (scrollX >= static_cast<double>(m - 3))
        scrollX = static_cast<double>(m > 50 ? m + 3 : m);
}

void TimelineGraphPane::UpdateHScroll() {
    if (displayMode == kModeEventTimelines && contentWidth > clientWidth) {
        scrollX = std::clamp(scrollX, 0.0, contentWidth - 1);
        // Content wider than a bar can count is counted in coarser steps;
        // the scroll position itself stays exact.
        const double range = contentWidth - 1;
        hbarScale_ = range > kMaxBarRange ? range / kMaxBarRange : 1.0;
        const double max = std::floor(range / hbarScale_);
        hbar_ = ScrollBarState{0, static_cast<int32_t>(max),
                               static_cast<int32_t>(std::clamp(clientWidth / hbarScale_, 1.0, max)),
                               static_cast<int32_t>(std::clamp(scrollX / hbarScale_, 0.0, max))};
        hScrollShown = true;
    } else {
        hbarScale_ = 1.0;
        hbar_ = ScrollBarState{};
        contentWidth = clientWidth;
        hScrollShown = false;
    }
}

void TimelineGraphPane::UpdateVScroll() {
    const int32_t ch = metrics_.clientHeight;
    if (ch < contentHeight) {
        vbar_ = ScrollBarState{0, contentHeight - 1, ch, 0};
        metrics_.scrollY = std::max(0, std::min(metrics_.scrollY, contentHeight - ch - 1));
    } else {
        if (ch > lastVClientHeight_)
            metrics_.scrollY = std::max(0, metrics_.scrollY - lastVClientHeight_);
        vbar_ = ScrollBarState{};
    }
    lastVClientHeight_ = ch;
    vbar_.pos = metrics_.scrollY;
}

bool TimelineGraphPane::zoomBy(double delta) {
    const double d = std::clamp(zoomLevel + delta, 0.0, double(kMaxZoomLevel)) - zoomLevel;
    if (d == 0.0)
        return false;
    zoomLevel += d;
    recomputeView();
    const double factor = std::clamp(d / 300.0 + 1.0, 0.05, 4.0);
    const double oldSpan = viewSpan;
    const double newSpan = viewSpan / factor;
    const bool refused =
        (viewSpan < fullSpan / 10000.0 && factor > 1.0) || !(newSpan > data_.MinInterval());
    if (refused) {
        viewSpan = oldSpan;
        canZoomIn = false;
        return false;
    }
    canZoomIn = true;
    if (referenceSet && InView(referenceTime) && viewSpan > 0.0) {
        const double f = (referenceTime - viewStart) / viewSpan;
        viewStart += f * (viewSpan - newSpan);
        viewEnd -= (1.0 - f) * (viewSpan - newSpan);
    } else {
        referenceSet = false;
        const double centre = (viewStart + viewEnd) / 2.0;
        viewStart = centre - newSpan / 2.0;
        viewEnd = centre + newSpan / 2.0;
    }
    contentWidth *= factor;
    scrollX = fullSpan > 0.0 ? (viewStart - dataStart) * (contentWidth - 1) / fullSpan : 0.0;
    // The bar first, so that the view is read from the new scroll position
    // even on the first zoom in (when the bar had no range yet).
    UpdateHScroll();
    recomputeView();
    UpdateHScroll();
    return true;
}

void TimelineGraphPane::ZoomInMax() {
    const double t = referenceSet && InView(referenceTime) ? referenceTime : dataEnd;
    double start = 0.0;
    double end = 0.0;
    if (!data_.ZoomWindow(4, t, start, end))
        return;
    zoomLevel = 5000;
    canZoomIn = true;
    recomputeView(start, end);
    UpdateHScroll();
}

void TimelineGraphPane::ZoomOutMax() {
    viewStart = dataStart;
    viewEnd = dataEnd;
    contentWidth = clientWidth;
    scrollX = 0.0;
    zoomLevel = 0.0;
    canZoomIn = true;
    recomputeView();
    UpdateHScroll();
}

bool TimelineGraphPane::scrollBy(double d) {
    const double maxX = static_cast<double>(static_cast<int64_t>(contentWidth - clientWidth));
    const double target = std::clamp(scrollX + d, 0.0, std::max(maxX, 0.0));
    d = target - scrollX;
    if (d == 0.0)
        return false;
    scrollX += d;
    recomputeView();
    UpdateHScroll();
    return true;
}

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
            return scrollBy(-clientWidth * 0.125);
        case ScrollCode::kLineForward:
            return scrollBy(clientWidth * 0.125);
        case ScrollCode::kPageBack:
            return scrollBy(-clientWidth);
        case ScrollCode::kPageForward:
            return scrollBy(clientWidth);
        case ScrollCode::kThumbTrack:
            return scrollBy(trackPos * hbarScale_ - scrollX);
    }
    return false;
}

int32_t TimelineGraphPane::VScroll(ScrollCode code, int32_t trackPos) {
    const int32_t limit = contentHeight - metrics_.clientHeight;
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
    if (displayMode < 1 || displayMode > 4)
        return nullptr;
    return modeViews_[displayMode];
}

void TimelineGraphPane::SetModeView(int32_t mode, GraphModeView* view) {
    if (mode >= 2 && mode <= 4)
        modeViews_[mode] = view;
}

Rect TimelineGraphPane::HeaderRect() const {
    return Rect{0, 0, static_cast<int32_t>(clientWidth), metrics_.HeaderHeight()};
}

void TimelineGraphPane::DrawVerticalGuidelines(Canvas& canvas) {
    // One line per pixel column that holds a task switch: drawing the same
    // line again changes nothing.
    const Rect row{0, 0, static_cast<int32_t>(clientWidth), 0};
    const std::vector<double>& times = cache_.TaskSwitchTimes(data_);
    auto it =
        std::partition_point(times.begin(), times.end(), [&](double t) { return t <= viewStart; });
    const int32_t top = metrics_.scrollY;
    const int32_t bottom = metrics_.scrollY + metrics_.clientHeight;
    while (it != times.end() && *it < viewEnd) {
        const int64_t x = TimeToPixel(row, viewStart, viewEnd, *it);
        const auto xi = static_cast<int32_t>(x);
        canvas.DrawLine(Point{xi, top}, Point{xi, bottom}, timeline_colors::kGuideline);
        // The first switch right of this column, searched outwards from here.
        const auto sameColumn = [&](double t) {
            return t < viewEnd && TimeToPixel(row, viewStart, viewEnd, t) <= x;
        };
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
    const bool noEvents = data_.EventCount() == 0 &&
                          (displayMode == kModeEventTimelines || displayMode == kModeCpuUsage);
    if (noEvents) {
        // In as many lines as the pane's width needs, never cut at its edge.
        const int32_t lh = metrics_.lineHeight;
        int32_t y = 50;
        for (const std::string& line :
             WrapWords(canvas, kNoEventsText, static_cast<int32_t>(clientWidth) - 30 - 2)) {
            canvas.DrawTextAt(Point{30, y}, line, kAnchorLeft | kAnchorTop);
            y += lh;
        }
    } else {
        if (displayMode == kModeEventTimelines && verticalGuidelines)
            DrawVerticalGuidelines(canvas);
        const int32_t lh = metrics_.lineHeight;
        int32_t k = 0;
        GraphModeView* modeView = ModeView();
        for (int32_t i = 0; i < kMaxDrawnLines; ++i) {
            const int v = data_.LineVisible(i, filters);
            if (v == -1)
                break;
            if (v != 1 || TimelineData::IsNullTask(data_.Line(i)->name))
                continue;
            ++k;
            const int32_t top = metrics_.RowTop(k);
            if (!metrics_.RowInBand(top))
                continue;
            const Rect row{0, top, static_cast<int32_t>(clientWidth), top + lh};
            if (displayMode == kModeEventTimelines) {
                RowContext ctx{&data_, row, viewStart, viewEnd, horizontalGuidelines, &cache_};
                pictures_.Draw(canvas, ctx, *data_.Line(i));
            } else if (modeView != nullptr) {
                modeView->DrawRow(canvas, row, *data_.Line(i));
            }
        }
        rowCount_ = k;
        contentHeight = (k + 3) * lh + 3;
        if (contentHeight != paintedContentHeight_) {
            paintedContentHeight_ = contentHeight;
            metrics_.scrollY = 0;
            UpdateVScroll();
        }
    }
    DrawHeader(canvas);
    PaintOverlay(canvas);
}

void TimelineGraphPane::DrawHeader(Canvas& canvas) {
    const int32_t y = metrics_.scrollY;
    const int32_t h = metrics_.HeaderHeight();
    const auto w = static_cast<int32_t>(clientWidth);
    const Rect band{0, y, w, y + h};
    canvas.FillRect(band, timeline_colors::kHeaderFill);
    canvas.Draw3dEdge(band, timeline_colors::kEdgeLight, timeline_colors::kEdgeDark);
    canvas.DrawLine(Point{0, y + h}, Point{std::max(w, static_cast<int32_t>(contentWidth)), y + h},
                    colors::kBlack);
    canvas.SetFont(metrics_.boldFont);
    canvas.SetTextColor(colors::kBlack);
    const Rect axis{0, y + metrics_.lineHeight, w, y + h};
    if (displayMode == kModeEventTimelines) {
        if (data_.EventCount() > 0)
            DrawTimeAxis(canvas, axis, 5, viewStart, viewEnd);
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
    if (crosshairOn && (cursorX != 0 || cursorY != 0)) {
        canvas.InvertRect(Rect{cursorX, y0 + h + 2, cursorX + 1, y0 + ch - 2});
        canvas.InvertRect(
            Rect{2, y0 + cursorY, static_cast<int32_t>(clientWidth) - 2, y0 + cursorY + 1});
    }
    if (displayMode == kModeEventTimelines && referencePixel != -1 && viewSpan > 0.0) {
        const double x = (referenceTime - viewStart) * clientWidth / viewSpan;
        const auto xi = static_cast<int32_t>(std::clamp(x, -1e6, 1e6));
        canvas.DrawLine(Point{xi, y0 + h + 2}, Point{xi, y0 + ch - 2}, colors::kBlack);
    }
}

double TimelineGraphPane::TimeAt(int32_t x) const {
    return clientWidth > 0.0 ? x * viewSpan / clientWidth + viewStart : viewStart;
}

void TimelineGraphPane::SetDisplayMode(int32_t mode) {
    // The header text belongs to the display that wrote it; the next
    // pointer move writes the new display's.
    if (mode != displayMode)
        headerText_.assign(1, ' ');
    displayMode = mode;
}

void TimelineGraphPane::UpdateHeaderText() {
    if (displayMode == kModeEventTimelines) {
        if (data_.EventCount() == 0)
            return;
        if (referencePixel != -1) {
            headerText_ =
                StrFormat(" Time %s      Delta %s        ", formatTime(cursorTime).c_str(),
                          formatTime(cursorTime - referenceTime).c_str());
        } else if (data_.InternalError() != 0) {
            headerText_ = StrFormat(" Time %s     InternalError=0x%x                           ",
                                    formatTime(cursorTime).c_str(), data_.InternalError());
        } else {
            headerText_ = StrFormat(" Time %s                 Drag Me to ZOOM              ",
                                    formatTime(cursorTime).c_str());
        }
    } else if (displayMode != kModeProfile) {
        if (GraphModeView* view = ModeView())
            headerText_ = view->HeaderText(cursorX, cursorY);
    }
}

PointerResult TimelineGraphPane::MouseMove(int32_t x, int32_t y, bool leftHeld) {
    PointerResult result;
    if (leftHeld && dragging_) {
        const int32_t dx = x - dragX_;
        dragX_ = x;
        if (dx != 0) {
            if (dragInHeader_) {
                if (displayMode == kModeEventTimelines)
                    result.repaint = zoomBy(3.0 * dx);
            } else {
                result.repaint = scrollBy(-dx);
            }
        }
    }
    const int32_t h = metrics_.HeaderHeight();
    if (crosshairOn) {
        cursorX = cursorY = 0;
        if (x > 0 && x <= clientWidth - 1 && y >= h + 1 && y <= metrics_.clientHeight - 1) {
            cursorX = x;
            cursorY = y;
            cursorTime = TimeAt(x);
        }
    } else {
        cursorX = x;
        cursorY = y;
        cursorTime = TimeAt(x);
    }
    if (cursorY <= h + 3)
        return result;
    UpdateHeaderText();
    result.headerChanged = true;
    // Events pop up over the timelines only, never over the other displays.
    if (detailTracking && displayMode == kModeEventTimelines) {
        result.detailUpdate = true;
        result.detailIndex = HitTest();
    }
    return result;
}

int32_t TimelineGraphPane::HitTest() const {
    const int32_t h = metrics_.HeaderHeight();
    if (cursorX <= 1 || cursorY < h + 4 || !(viewSpan > 0.0) || clientWidth <= 0.0)
        return -1;
    const EVENT_LIST_TYPE* line = data_.FindLineByKey(metrics_.RowAt(cursorY));
    if (line == nullptr)
        return -1;
    const double secondsPerPixel = viewSpan / clientWidth;
    const auto distance = [&](double t) { return std::fabs(t - cursorTime) / secondsPerPixel; };
    const NearestResult a =
        data_.NearestMark(*line, cursorTime, kAnyMarkKind, 8.0 * secondsPerPixel);
    if (a.recordIndex < 0 || distance(a.time) > 7.0)
        return -1;
    const NearestResult b =
        data_.NearestMark(*line, cursorTime, kEventError, 5.0 * secondsPerPixel);
    if (b.recordIndex >= 0 && distance(b.time) <= 4.0)
        return b.recordIndex;
    return a.recordIndex;
}

void TimelineGraphPane::LeftDown(int32_t x, int32_t y) {
    dragging_ = true;
    dragX_ = x;
    dragInHeader_ = y < metrics_.HeaderHeight();
}

void TimelineGraphPane::LeftUp() {
    dragging_ = false;
}

void TimelineGraphPane::ClearReference() {
    referencePixel = -1;
    referenceSet = false;
}

void TimelineGraphPane::RightDown() {
    ClearReference();
    if (cursorY >= metrics_.HeaderHeight()) {
        referenceTime = cursorTime;
        referenceSet = true;
        referencePixel = static_cast<int32_t>(std::clamp(cursorX + scrollX, 0.0, kMaxBarRange));
    }
}

void TimelineGraphPane::MouseLeave() {
    cursorX = cursorY = 0;
}

Point TimelineGraphPane::DetailWindowPosition(int32_t screenX, int32_t screenY, kvo::Size window) {
    const auto w = static_cast<int32_t>(clientWidth);
    const int32_t h = metrics_.clientHeight;
    if (cursorX < w / 3)
        detailRight_ = true;
    else if (cursorX > 2 * w / 3)
        detailRight_ = false;
    if (cursorY < h / 3)
        detailBelow_ = true;
    else if (cursorY > 2 * h / 3)
        detailBelow_ = false;
    const int32_t left = detailRight_ ? screenX + 20 : screenX - 20 - window.width;
    const int32_t top = detailBelow_ ? screenY + 20 : screenY - 20 - window.height;
    return Point{left, top};
}

void TimelineGraphPane::SaveTimelineState() {
    saved_ = SavedTimelineState{detailTracking, canZoomIn, hScrollShown, scrollX, contentWidth};
    detailTracking = false;
    canZoomIn = false;
    hScrollShown = false;
}

void TimelineGraphPane::RestoreTimelineState() {
    if (!saved_)
        return;
    detailTracking = saved_->detailTracking;
    canZoomIn = saved_->canZoomIn;
    hScrollShown = saved_->hScrollShown;
    scrollX = saved_->scrollX;
    contentWidth = saved_->contentWidth;
    // Restored once: the state changes from here on.
    saved_.reset();
}

}  // namespace kvo
