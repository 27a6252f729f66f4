#include "viewer/timeline/row_renderer.h"

#include <algorithm>
#include <cmath>

#include "viewer/timeline/run_marks.h"
#include "viewer/timeline/sorted_search.h"

namespace kvo {
namespace {

Color RunColor(int kind) {
    switch (kind) {
        case kEventTaskSwitch:
        case 2:
            return timeline_colors::kTask;
        case kEventLsrEnter:
        case kEventLsrExit:
            return timeline_colors::kLsr;
        default:
            return timeline_colors::kIsr;
    }
}

// Left and right pixel of a mark from t1 to t2 as drawMark places it; false
// when the mark lies wholly before or after the view.
bool MarkColumns(const Rect& row,
                 double vs,
                 double ve,
                 double t1,
                 double t2,
                 int64_t& x1,
                 int64_t& x2) {
    if (vs > t2 || ve < t1)
        return false;
    const int64_t left = row.left;
    const int64_t right = row.right;
    x1 = std::max(TimeToPixel(row, vs, ve, t1), left);
    x2 = std::min(TimeToPixel(row, vs, ve, t2), right);
    x1 = std::min(x1, right);
    x2 = std::max(x1 + 1, x2);
    return true;
}

// A time safely beyond the right edge of the view.
double BeyondRight(double ve) {
    return std::floor(ve) + 1.0;
}

// Walks the marks of one line in the documented order.
class RowPainter {
  public:
    RowPainter(Canvas& canvas, const RowContext& ctx, const EVENT_LIST_TYPE& line)
        : canvas_(canvas), ctx_(ctx), data_(*ctx.data), marks_(line.marks) {
        if (ctx.cache != nullptr) {
            index_ = &ctx.cache->For(data_, line);
            gaps_ = &ctx.cache->Gaps(data_);
            // The kernel gaps of a task run lie inside it only when the
            // record times are in order; otherwise every mark is walked.
            inOrder_ = ctx.cache->RecordsInOrder(data_);
            simple_ = index_->simple &&
                      (marks_.empty() || marks_.front().markKind != kEventTaskSwitch || inOrder_);
            const PaintSummary& summary = ctx.cache->Summary(data_, line);
            if (simple_ && !summary.Empty())
                summary_ = &summary;
        }
    }

    void Run() {
        RunMarks();
        FlushBar();
    }

  private:
    void RunMarks();
    int32_t Mark(double t1, double t2, Color color, MarkShape shape) {
        FlushBar();
        return drawMark(canvas_, ctx_.row, ctx_.viewStart, ctx_.viewEnd, t1, t2, color, shape);
    }
    // A run bar drawn from the run tables: bars of one colour that touch
    // and follow each other with nothing drawn between them become one fill
    // (the pixels are the same). Returns what drawMark would.
    int32_t RunBar(double t1, double t2, Color color);
    // The same for a bar whose pixels are known.
    void AddBar(int64_t x1, int64_t x2, Color color);
    void FlushBar();
    int64_t Pixel(double t) const { return TimeToPixel(ctx_.row, ctx_.viewStart, ctx_.viewEnd, t); }
    double RecordTime(int64_t i) const { return data_.RecordTime(i); }
    double MarkTime(const EVENT_ARRAY_TYPE& mark) const { return RecordTime(mark.recordIndex); }
    int RecordType(int64_t i) const { return data_.RecordType(i); }
    bool GapAt(int64_t j) const {
        const int a = RecordType(j);
        return (a == kEventIsrExit || a == kEventLsrExit) && RecordType(j + 1) == kEventLsrEnter;
    }
    // Orange bars of the task run from record e0 to record e (exclusive of e).
    void DrawTaskGaps(int64_t e0, int64_t e);
    void DrawInner(int64_t lo, int64_t hi);
    void DrawErrorDots(int64_t lo, int64_t hi);
    void DotsAfterMark(int64_t s);
    void EndOfRunDrawn() { dotsFrom_ = 0; }
    // Draws complete runs [s, end) that all fall into one pixel column;
    // returns the index after them, or s when there is nothing to fold.
    int64_t Fold(int64_t s);
    // Draws a whole run from s that holds no error or gap and is too narrow
    // to show its inside, from the run tables alone; returns the index after
    // it, or s. `stop`: nothing further can show.
    int64_t PlainRun(int64_t s, bool& stop);
    // DrawTaskGaps for a run whose gaps the run tables list.
    void DrawListedGaps(int64_t r);
    int64_t Begin();
    // The runs from run `from` on that end in or before pixel `column`:
    // returns the first run ending right of it.
    int64_t RunsEndedBy(int64_t column, int64_t from);
    // For a view with many runs per column, the first run ending right of
    // each pixel column, all columns searched together (left empty otherwise).
    void BuildRunColumnEnds();
    static constexpr int64_t kBatchRunsPerColumn = 2;
    static constexpr int64_t kMaxBatchColumns = 1 << 16;
    int64_t FirstVisibleRecord() {
        if (firstVisibleRecord_ < 0)
            firstVisibleRecord_ = data_.FirstRecordAtOrAfter(ctx_.viewStart);
        return firstVisibleRecord_;
    }

    Canvas& canvas_;
    const RowContext& ctx_;
    const TimelineData& data_;
    const std::vector<EVENT_ARRAY_TYPE>& marks_;
    const RowIndexCache::LineIndex* index_ = nullptr;
    const std::vector<int32_t>* gaps_ = nullptr;
    const PaintSummary* summary_ = nullptr;  // null: no folding
    bool simple_ = false;                    // runs may be skipped and folded
    bool inOrder_ = false;                   // record times never decrease (with a cache)

    double taskStart_ = 0.0;
    double lsrStart_ = 0.0;
    double isrStart_ = 0.0;
    int64_t s0_ = 0;
    int64_t e0_ = 0;
    int64_t dotsFrom_ = 0;  // error dots below this index are already on top
    int64_t firstVisibleRecord_ = -1;
    std::vector<int64_t> runColumnEnds_;
    bool runColumnEndsTried_ = false;
    int64_t runHint_ = 0;
    struct PendingBar {
        int64_t x1 = 0;
        int64_t x2 = 0;
        Color color;
        bool any = false;
    };
    PendingBar bar_;        // where the last search in the run tables ended
    int64_t taskRun_ = -1;  // the open task run in the run tables, -1 unknown
    // Where the last searches in the index tables ended.
    std::size_t gapHint_ = 0;
    std::size_t dotHint_ = 0;
    std::size_t errorHint_ = 0;
};

void RowPainter::BuildRunColumnEnds() {
    runColumnEndsTried_ = true;
    const int64_t columns = static_cast<int64_t>(ctx_.row.right) - ctx_.row.left;
    if (summary_ == nullptr || columns <= 0 || columns > kMaxBatchColumns)
        return;
    const int64_t inView =
        summary_->EndsBefore(ctx_.viewEnd) - summary_->EndsBefore(ctx_.viewStart);
    if (inView < kBatchRunsPerColumn * columns)
        return;
    const std::vector<double>* starts =
        ctx_.cache->ColumnStarts(ctx_.row, ctx_.viewStart, ctx_.viewEnd);
    if (starts == nullptr || static_cast<int64_t>(starts->size()) != columns)
        return;
    // A run ends in or left of a column exactly when its end time lies
    // below the first time of the next column.
    summary_->EndsBeforeEach(*starts, runColumnEnds_);
    for (const int64_t r : runColumnEnds_)
        summary_->Prefetch(r);
}

int64_t RowPainter::RunsEndedBy(int64_t column, int64_t from) {
    if (!runColumnEndsTried_)
        BuildRunColumnEnds();
    const int64_t c = column - ctx_.row.left;
    if (!runColumnEnds_.empty() && c >= 0 && c < static_cast<int64_t>(runColumnEnds_.size()))
        return std::max(from, runColumnEnds_[static_cast<std::size_t>(c)]);
    const std::vector<double>& ends = summary_->Ends();
    const auto first = ends.begin() + static_cast<std::ptrdiff_t>(from);
    return GallopFrom(first, ends.end(), [&](double t) { return Pixel(t) <= column; }) -
           ends.begin();
}

void RowPainter::DrawTaskGaps(int64_t e0, int64_t e) {
    const bool afterLsrExit = ctx_.cache != nullptr ? ctx_.cache->AfterLsrExit(data_, e)
                                                    : e > 0 && RecordType(e - 1) == kEventLsrExit;
    if (afterLsrExit)
        Mark(RecordTime(e - 1), RecordTime(e), timeline_colors::kKernelGap, MarkShape::kBar);
    const int64_t lo = e0 + 1;
    const int64_t hi = e - 1;
    if (lo > hi)
        return;
    if (gaps_ == nullptr) {
        for (int64_t j = lo; j <= hi; ++j) {
            if (GapAt(j))
                Mark(RecordTime(j), RecordTime(j + 1), timeline_colors::kKernelGap,
                     MarkShape::kBar);
        }
        return;
    }
    const auto& gaps = *gaps_;
    if (!ctx_.cache->RecordsInOrder(data_)) {
        // Times out of order: no searching by time.
        auto it = gaps.begin() + static_cast<std::ptrdiff_t>(LowerBoundNear(gaps, gapHint_, lo));
        for (; it != gaps.end() && *it <= hi; ++it)
            Mark(RecordTime(*it), RecordTime(*it + 1), timeline_colors::kKernelGap,
                 MarkShape::kBar);
        return;
    }
    // Gaps that end before the view draw nothing; of the gaps in view that
    // start in one pixel column only the last can reach further right, and
    // all are the same colour, so that one covers the rest. (Gaps that start
    // right of the view draw nothing, though they share the edge column.)
    const int64_t firstVisible = std::max<int64_t>(lo, FirstVisibleRecord() - 1);
    auto it =
        gaps.begin() + static_cast<std::ptrdiff_t>(LowerBoundNear(gaps, gapHint_, firstVisible));
    while (it != gaps.end() && *it <= hi) {
        const double t = RecordTime(*it);
        if (t > ctx_.viewEnd)
            break;
        const int64_t column = std::max<int64_t>(Pixel(t), ctx_.row.left);
        auto last = GallopFrom(it, gaps.end(), [&](int32_t j) {
            if (j > hi)
                return false;
            const double tj = RecordTime(j);
            return tj <= ctx_.viewEnd && std::max<int64_t>(Pixel(tj), ctx_.row.left) <= column;
        });
        --last;
        Mark(RecordTime(*last), RecordTime(*last + 1), timeline_colors::kKernelGap,
             MarkShape::kBar);
        it = last + 1;
    }
}

void RowPainter::DrawListedGaps(int64_t r) {
    const PaintSummary::GapSpan* it = summary_->GapsBegin(r);
    const PaintSummary::GapSpan* const end = summary_->GapsEnd(r);
    if (it != end && it->record < 0) {
        Mark(it->from, it->to, timeline_colors::kKernelGap, MarkShape::kBar);
        ++it;
    }
    if (it == end)
        return;
    // As DrawTaskGaps: gaps that end before the view are left out, and of
    // the gaps that start in one column only the last is drawn.
    const int64_t firstVisible = FirstVisibleRecord() - 1;
    it = std::partition_point(
        it, end, [&](const PaintSummary::GapSpan& g) { return g.record < firstVisible; });
    const int64_t left = ctx_.row.left;
    while (it != end && it->from <= ctx_.viewEnd) {
        const int64_t column = std::max<int64_t>(Pixel(it->from), left);
        const PaintSummary::GapSpan* last = it;
        while (last + 1 != end && last[1].from <= ctx_.viewEnd &&
               std::max<int64_t>(Pixel(last[1].from), left) <= column)
            ++last;
        Mark(last->from, last->to, timeline_colors::kKernelGap, MarkShape::kBar);
        it = last + 1;
    }
}

void RowPainter::DrawInner(int64_t lo, int64_t hi) {
    int depth = 0;
    double open = 0.0;
    const Color white = timeline_colors::kCall;
    for (int64_t m = std::max<int64_t>(lo, 0); m <= hi && m < static_cast<int64_t>(marks_.size());
         ++m) {
        const EVENT_ARRAY_TYPE& mark = marks_[static_cast<std::size_t>(m)];
        const double t = MarkTime(mark);
        if (t > ctx_.viewEnd && ctx_.cache != nullptr) {
            // Everything further draws at or beyond the right edge. An open
            // call is bracketed once more, by whichever mark closes it or
            // by the end of the range, and always reaches that edge.
            if (open != 0.0)
                Mark(open, t, white, MarkShape::kBracket);
            return;
        }
        switch (mark.markKind) {
            case kEventSsrEntry:
            case kEventLsrSsrEntry:
                if (depth > 0 && open != 0.0)
                    Mark(open, t, white, MarkShape::kBracket);
                open = t;
                ++depth;
                break;
            case kEventSsrExit:
            case kEventLsrSsrExit:
                if (open != 0.0)
                    Mark(open, t, white, MarkShape::kBracket);
                depth = std::max(depth - 1, 0);
                open = depth == 0 ? 0.0 : t;
                break;
            case kEventLsrInvoke:
                Mark(t, t, white, MarkShape::kTick);
                break;
            case kEventError:
            case kEventErrorWithOffset:
                Mark(t, t, timeline_colors::kError, MarkShape::kDot);
                break;
            case kEventUserEvent:
            case kEventUserPrint:
                Mark(t, t, white, MarkShape::kTick);
                break;
            case kEventPortalEntry:
            case kEventPortalExit:
                Mark(t, t, timeline_colors::kPortal, MarkShape::kWideTick);
                break;
            default:
                break;
        }
    }
    if (open != 0.0)
        Mark(open, BeyondRight(ctx_.viewEnd), white, MarkShape::kBracket);
}

void RowPainter::DrawErrorDots(int64_t lo, int64_t hi) {
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, static_cast<int64_t>(marks_.size()) - 1);
    if (lo > hi)
        return;
    if (index_ == nullptr) {
        for (int64_t m = lo; m <= hi; ++m) {
            const EVENT_ARRAY_TYPE& mark = marks_[static_cast<std::size_t>(m)];
            if (IsErrorMark(mark.markKind))
                Mark(MarkTime(mark), MarkTime(mark), timeline_colors::kError, MarkShape::kDot);
        }
        return;
    }
    const auto& errors = index_->errorMarks;
    for (auto it =
             errors.begin() + static_cast<std::ptrdiff_t>(LowerBoundNear(errors, dotHint_, lo));
         it != errors.end() && *it <= hi; ++it) {
        const double t = MarkTime(marks_[static_cast<std::size_t>(*it)]);
        if (t > ctx_.viewEnd)
            break;
        Mark(t, t, timeline_colors::kError, MarkShape::kDot);
    }
}

void RowPainter::DotsAfterMark(int64_t s) {
    if (index_ == nullptr) {
        DrawErrorDots(s0_ + 1, s - 1);
        return;
    }
    // Dots drawn since the last bar are still on top; draw only new ones.
    DrawErrorDots(std::max(s0_ + 1, dotsFrom_), s - 1);
    dotsFrom_ = std::max(dotsFrom_, s);
}

int64_t RowPainter::Begin() {
    if (!simple_)
        return 0;
    // Marks wholly before the view draw nothing; start at the run that is
    // open at the view's start, or at the first mark in view.
    if (summary_ != nullptr) {
        // Runs follow each other directly: the first run that does not end
        // before the view starts either there or is open at the view start.
        runHint_ = summary_->EndsBefore(ctx_.viewStart);
        return summary_->StartMark(runHint_);
    }
    const auto first = std::partition_point(
        marks_.begin(), marks_.end(),
        [&](const EVENT_ARRAY_TYPE& m) { return MarkTime(m) < ctx_.viewStart; });
    const auto p = static_cast<int64_t>(first - marks_.begin());
    const auto& runs = index_->runMarks;
    auto r = std::lower_bound(runs.begin(), runs.end(), p);
    if (r == runs.begin())
        return p;
    --r;
    if (IsRunStart(marks_[static_cast<std::size_t>(*r)].markKind))
        return *r;
    return p;
}

int64_t RowPainter::Fold(int64_t s) {
    if (summary_ == nullptr)
        return s;
    // Only the run tables are read here, not the marks.
    const PaintSummary& runs = *summary_;
    const int64_t first = runs.RunStartingAt(s, runHint_);
    if (first < 0)
        return s;
    const double startTime = runs.StartTime(first);
    if (startTime < ctx_.viewStart || startTime > ctx_.viewEnd)
        return s;
    const int64_t column = Pixel(std::max(startTime, 2e-7));
    if (column < ctx_.row.left || column >= ctx_.row.right)
        return s;
    // Whole runs of this column: first .. last; the marks up to `end`.
    const int64_t last = RunsEndedBy(column, first) - 1;
    if (last < first)
        return s;
    const int64_t end = runs.StartMark(last + 1);
    if (end - s < 6)
        return s;  // too few marks to be worth folding
    const int kind = runs.StartKind();
    const bool lastHasError = runs.HasError(last);
    const bool earlierError = runs.AnyErrorIn(first, last);
    const bool lastHasGap = kind == kEventTaskSwitch && runs.HasGap(last);
    // What stays on top of the column, in drawing order.
    const double t = runs.StartTime(last);
    if (earlierError && !lastHasError)
        Mark(t, t, timeline_colors::kError, MarkShape::kDot);
    RunBar(std::max(t, 2e-7), runs.EndTime(last), RunColor(kind));
    if (lastHasGap)
        Mark(t, t, timeline_colors::kKernelGap, MarkShape::kBar);
    if (lastHasError)
        Mark(t, t, timeline_colors::kError, MarkShape::kDot);
    // No run is open now; e0_ is set again by the next run start.
    taskStart_ = lsrStart_ = isrStart_ = 0.0;
    taskRun_ = -1;
    s0_ = runs.StartMark(last);
    dotsFrom_ = end;
    runHint_ = last + 1;  // the run that starts at `end`
    return end;
}

int64_t RowPainter::PlainRun(int64_t s, bool& stop) {
    if (summary_ == nullptr)
        return s;
    const PaintSummary& runs = *summary_;
    const int64_t r = runs.RunStartingAt(s, runHint_);
    if (r < 0)
        return s;
    const int kind = runs.StartKind();
    const bool gaps = kind == kEventTaskSwitch && runs.HasGap(r);
    if (gaps && !runs.GapsListed(r))
        return s;
    const double t1 =
        kind == kEventTaskSwitch ? std::max(runs.StartTime(r), 2e-7) : runs.StartTime(r);
    const double t2 = runs.EndTime(r);
    int64_t x1 = 0;
    int64_t x2 = 0;
    const bool inView = MarkColumns(ctx_.row, ctx_.viewStart, ctx_.viewEnd, t1, t2, x1, x2);
    if (inView && x2 - x1 > 4)
        return s;  // wide enough to show what happens inside
    const int64_t next = runs.StartMark(r + 1);
    // Error dots passed on the way are drawn again once the bar is down, so
    // only those last ones show.
    if (inView) {
        AddBar(x1, x2, RunColor(kind));
        if (gaps)
            DrawListedGaps(r);
        if (runs.HasError(r))
            DrawErrorDots(s + 1, next - 2);
    }
    // The state drawing the run mark by mark would leave.
    taskStart_ = lsrStart_ = isrStart_ = 0.0;
    taskRun_ = -1;
    s0_ = s;
    dotsFrom_ = next - 1;
    runHint_ = r + 1;
    stop = t2 > ctx_.viewEnd;
    return next;
}

int32_t RowPainter::RunBar(double t1, double t2, Color color) {
    int64_t x1 = 0;
    int64_t x2 = 0;
    if (!MarkColumns(ctx_.row, ctx_.viewStart, ctx_.viewEnd, t1, t2, x1, x2))
        return ctx_.viewStart > t2 ? kMarkBeforeView : kMarkAfterView;
    AddBar(x1, x2, color);
    return static_cast<int32_t>(x2 - x1);
}

void RowPainter::AddBar(int64_t x1, int64_t x2, Color color) {
    if (bar_.any && bar_.color.ToRgb() == color.ToRgb() && x1 <= bar_.x2 && x2 >= bar_.x1) {
        bar_.x1 = std::min(bar_.x1, x1);
        bar_.x2 = std::max(bar_.x2, x2);
    } else {
        FlushBar();
        bar_ = PendingBar{x1, x2, color, true};
    }
}

void RowPainter::FlushBar() {
    if (!bar_.any)
        return;
    bar_.any = false;
    // As drawMark fills a bar.
    const Rect& row = ctx_.row;
    canvas_.FillRect(Rect{static_cast<int32_t>(bar_.x1), row.top + 2, static_cast<int32_t>(bar_.x2),
                          row.bottom - 2},
                     bar_.color);
}

void RowPainter::RunMarks() {
    const auto count = static_cast<int64_t>(marks_.size());
    int64_t s = Begin();
    int64_t lastMark = -1;
    bool openRun = false;
    while (s < count) {
        if (!openRun) {
            const int64_t folded = Fold(s);
            if (folded != s) {
                lastMark = folded - 1;
                s = folded;
                continue;
            }
            bool stop = false;
            const int64_t passed = PlainRun(s, stop);
            if (passed != s) {
                if (stop)
                    return;
                lastMark = passed - 1;
                s = passed;
                continue;
            }
        }
        const EVENT_ARRAY_TYPE& mark = marks_[static_cast<std::size_t>(s)];
        const double markTime = MarkTime(mark);
        lastMark = s;
        int32_t w = 0;
        bool runEnded = false;
        switch (mark.markKind) {
            case kEventTaskSwitch:
                taskStart_ = std::max(markTime, 2e-7);
                s0_ = s;
                e0_ = mark.recordIndex;
                taskRun_ = summary_ != nullptr ? summary_->RunStartingAt(s, runHint_) : -1;
                break;
            case 2: {
                w = Mark(taskStart_, markTime, timeline_colors::kTask, MarkShape::kBar);
                taskStart_ = 0.0;
                runEnded = true;
                // The run tables know the runs without any kernel gap.
                const bool noGap = taskRun_ >= 0 && !summary_->HasGap(taskRun_);
                // A run wholly out of view has its gaps out of view too,
                // when the record times are in order.
                if ((w >= 0 || !inOrder_) && !noGap)
                    DrawTaskGaps(e0_, mark.recordIndex);
                taskRun_ = -1;
                break;
            }
            case kEventLsrEnter:
                lsrStart_ = markTime;
                s0_ = s;
                break;
            case kEventLsrExit:
                w = Mark(lsrStart_, markTime, timeline_colors::kLsr, MarkShape::kBar);
                lsrStart_ = 0.0;
                runEnded = true;
                break;
            case kEventIsrEnter:
                isrStart_ = markTime;
                s0_ = s;
                break;
            case kEventIsrExit:
                w = Mark(isrStart_, markTime, timeline_colors::kIsr, MarkShape::kBar);
                isrStart_ = 0.0;
                runEnded = true;
                break;
            default:
                break;
        }
        if (runEnded) {
            if (w > 4)
                DrawInner(s0_ + 1, s - 1);
            if (w >= 0)
                EndOfRunDrawn();
        }
        DotsAfterMark(s);
        openRun = taskStart_ != 0.0 || lsrStart_ != 0.0 || isrStart_ != 0.0;
        ++s;
        // A simple line draws nothing more once a run has closed beyond the view.
        if (simple_ && runEnded && !openRun && markTime > ctx_.viewEnd)
            return;
    }
    // Runs still open at the end of the data reach beyond the right edge.
    const double beyond = BeyondRight(ctx_.viewEnd);
    int32_t w = 0;
    bool any = false;
    if (taskStart_ != 0.0) {
        w = Mark(taskStart_, beyond, timeline_colors::kTask, MarkShape::kBar);
        DrawTaskGaps(e0_, data_.EventCount());
        any = true;
    }
    if (lsrStart_ != 0.0) {
        w = Mark(lsrStart_, beyond, timeline_colors::kLsr, MarkShape::kBar);
        any = true;
    }
    if (isrStart_ != 0.0) {
        w = Mark(isrStart_, beyond, timeline_colors::kIsr, MarkShape::kBar);
        any = true;
    }
    if (any && w > 4)
        DrawInner(s0_ + 1, lastMark);
    if (any && w >= 0)
        EndOfRunDrawn();
    if (index_ == nullptr)
        DrawErrorDots(s0_ + 1, lastMark);
    else
        DrawErrorDots(std::max(s0_ + 1, dotsFrom_), lastMark);
}

}  // namespace

int64_t TimeToPixel(const Rect& row, double vs, double ve, double t) {
    const double span = ve - vs;
    const double width = row.right - row.left;
    double x = span > 0.0 ? (t - vs) / span * width : 0.0;
    if (!std::isfinite(x))
        x = 0.0;
    x = std::clamp(x, -1e15, 1e15);
    return static_cast<int64_t>(x);
}

int32_t drawMark(Canvas& canvas,
                 const Rect& row,
                 double vs,
                 double ve,
                 double t1,
                 double t2,
                 Color color,
                 MarkShape shape) {
    int64_t x1 = 0;
    int64_t x2 = 0;
    if (!MarkColumns(row, vs, ve, t1, t2, x1, x2))
        return vs > t2 ? kMarkBeforeView : kMarkAfterView;
    const auto X1 = static_cast<int32_t>(x1);
    const auto X2 = static_cast<int32_t>(x2);
    const int32_t top = row.top;
    const int32_t bottom = row.bottom;
    const int32_t mid = (top + bottom) / 2;
    switch (shape) {
        case MarkShape::kBracket:
            canvas.FillRect(Rect{X1, mid - 4, X1 + 1, mid + 3}, color);
            canvas.FillRect(Rect{X2, mid - 4, X2 + 1, mid + 3}, color);
            canvas.FillRect(Rect{X1, mid - 2, X2, mid + 1}, color);
            return X2 - X1;
        case MarkShape::kTick:
            canvas.FillRect(Rect{X1, mid - 4, X2 + 1, mid + 3}, color);
            return X2 + 1 - X1;
        case MarkShape::kDot: {
            const int32_t d = (bottom - top) / 3 - 1;
            canvas.FillEllipse(Rect{X1 - d, mid - d, X1 + d, mid + d}, color);
            return 2 * d;
        }
        case MarkShape::kWideTick:
            canvas.FillRect(Rect{X1 - 1, mid - 4, X2 + 2, mid + 3}, color);
            return X2 + 2 - (X1 - 1);
        case MarkShape::kBar:
            break;
    }
    canvas.FillRect(Rect{X1, top + 2, X2, bottom - 2}, color);
    return X2 - X1;
}

void DrawEventRow(Canvas& canvas, const RowContext& context, const EVENT_LIST_TYPE& line) {
    if (context.data == nullptr)
        return;
    if (context.horizontalGuidelines && line.lineKind != kLineIdleTask) {
        const Rect& r = context.row;
        canvas.DrawLine(Point{r.left, r.bottom}, Point{r.right, r.bottom},
                        timeline_colors::kGuideline);
    }
    RowPainter(canvas, context, line).Run();
}

}  // namespace kvo
