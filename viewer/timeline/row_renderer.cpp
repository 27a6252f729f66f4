#include "viewer/timeline/row_renderer.h"

#include <algorithm>
#include <cmath>

#include "viewer/platform/null_canvas.h"
#include "viewer/platform/str_format.h"
#include "viewer/platform/text_fit.h"
#include "viewer/timeline/run_marks.h"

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

// First index in [first, last) where `before` turns false, searched outwards
// from `first`: cheap when the answer is close, as it is for a paint that
// moves left to right.
template <class It, class Pred>
It GallopFrom(It first, It last, Pred before) {
    std::ptrdiff_t step = 1;
    while (last - first > step && before(first[step - 1])) {
        first += step;
        step *= 2;
    }
    return std::partition_point(first, first + std::min<std::ptrdiff_t>(step, last - first),
                                before);
}

// lower_bound over sorted indices, searched from `hint` in either direction;
// the hint moves to the answer.
std::size_t LowerBoundNear(const std::vector<int32_t>& v, std::size_t& hint, int64_t key) {
    const std::size_t n = v.size();
    const auto before = [key](int32_t x) { return x < key; };
    std::size_t h = std::min(hint, n);
    std::size_t result;
    if (h < n && before(v[h])) {
        result = static_cast<std::size_t>(
            GallopFrom(v.begin() + static_cast<std::ptrdiff_t>(h + 1), v.end(), before) -
            v.begin());
    } else {
        // The answer is at or below h.
        std::size_t hi = h;
        std::size_t lo = 0;
        std::size_t step = 1;
        while (hi >= step) {
            const std::size_t probe = hi - step;
            if (before(v[probe])) {
                lo = probe + 1;
                break;
            }
            hi = probe;
            step *= 2;
        }
        result = static_cast<std::size_t>(
            std::partition_point(v.begin() + static_cast<std::ptrdiff_t>(lo),
                                 v.begin() + static_cast<std::ptrdiff_t>(hi), before) -
            v.begin());
    }
    hint = result;
    return result;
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
            index_ = &ctx.cache->For(line);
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
    int32_t Mark(double t1, double t2, Color color, int shape) {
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
    double RecordTime(int64_t i) const {
        const EventRecord* r = data_.Record(i);
        return r != nullptr ? r->time : 0.0;
    }
    int RecordType(int64_t i) const {
        const EventRecord* r = data_.Record(i);
        return r != nullptr ? r->type : -1;
    }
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
        Mark(RecordTime(e - 1), RecordTime(e), timeline_colors::kKernelGap, 2);
    const int64_t lo = e0 + 1;
    const int64_t hi = e - 1;
    if (lo > hi)
        return;
    if (gaps_ == nullptr) {
        for (int64_t j = lo; j <= hi; ++j) {
            if (GapAt(j))
                Mark(RecordTime(j), RecordTime(j + 1), timeline_colors::kKernelGap, 2);
        }
        return;
    }
    const auto& gaps = *gaps_;
    if (!ctx_.cache->RecordsInOrder(data_)) {
        // Times out of order: no searching by time.
        auto it = gaps.begin() + static_cast<std::ptrdiff_t>(LowerBoundNear(gaps, gapHint_, lo));
        for (; it != gaps.end() && *it <= hi; ++it)
            Mark(RecordTime(*it), RecordTime(*it + 1), timeline_colors::kKernelGap, 2);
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
        Mark(RecordTime(*last), RecordTime(*last + 1), timeline_colors::kKernelGap, 2);
        it = last + 1;
    }
}

void RowPainter::DrawListedGaps(int64_t r) {
    const PaintSummary::GapSpan* it = summary_->GapsBegin(r);
    const PaintSummary::GapSpan* const end = summary_->GapsEnd(r);
    if (it != end && it->record < 0) {
        Mark(it->from, it->to, timeline_colors::kKernelGap, 2);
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
        Mark(last->from, last->to, timeline_colors::kKernelGap, 2);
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
        const double t = mark.time;
        if (t > ctx_.viewEnd && ctx_.cache != nullptr) {
            // Everything further draws at or beyond the right edge. An open
            // call is bracketed once more, by whichever mark closes it or
            // by the end of the range, and always reaches that edge.
            if (open != 0.0)
                Mark(open, t, white, 5);
            return;
        }
        switch (mark.markKind) {
            case kEventSsrEntry:
            case kEventLsrSsrEntry:
                if (depth > 0 && open != 0.0)
                    Mark(open, t, white, 5);
                open = t;
                ++depth;
                break;
            case kEventSsrExit:
            case kEventLsrSsrExit:
                if (open != 0.0)
                    Mark(open, t, white, 5);
                depth = std::max(depth - 1, 0);
                open = depth == 0 ? 0.0 : t;
                break;
            case kEventLsrInvoke:
                Mark(t, t, white, 10);
                break;
            case kEventError:
            case kEventErrorWithOffset:
                Mark(t, t, timeline_colors::kError, 11);
                break;
            case kEventUserEvent:
            case kEventUserPrint:
                Mark(t, t, white, mark.markKind);
                break;
            case kEventPortalEntry:
            case kEventPortalExit:
                Mark(t, t, timeline_colors::kPortal, mark.markKind);
                break;
            default:
                break;
        }
    }
    if (open != 0.0)
        Mark(open, BeyondRight(ctx_.viewEnd), white, 5);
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
                Mark(mark.time, mark.time, timeline_colors::kError, 11);
        }
        return;
    }
    const auto& errors = index_->errorMarks;
    for (auto it =
             errors.begin() + static_cast<std::ptrdiff_t>(LowerBoundNear(errors, dotHint_, lo));
         it != errors.end() && *it <= hi; ++it) {
        const double t = marks_[static_cast<std::size_t>(*it)].time;
        if (t > ctx_.viewEnd)
            break;
        Mark(t, t, timeline_colors::kError, 11);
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
    const auto first =
        std::partition_point(marks_.begin(), marks_.end(),
                             [&](const EVENT_ARRAY_TYPE& m) { return m.time < ctx_.viewStart; });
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
        Mark(t, t, timeline_colors::kError, 11);
    RunBar(std::max(t, 2e-7), runs.EndTime(last), RunColor(kind));
    if (lastHasGap)
        Mark(t, t, timeline_colors::kKernelGap, 2);
    if (lastHasError)
        Mark(t, t, timeline_colors::kError, 11);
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
        lastMark = s;
        int32_t w = 0;
        bool runEnded = false;
        switch (mark.markKind) {
            case kEventTaskSwitch:
                taskStart_ = std::max(mark.time, 2e-7);
                s0_ = s;
                e0_ = mark.recordIndex;
                taskRun_ = summary_ != nullptr ? summary_->RunStartingAt(s, runHint_) : -1;
                break;
            case 2: {
                w = Mark(taskStart_, mark.time, timeline_colors::kTask, 2);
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
                lsrStart_ = mark.time;
                s0_ = s;
                break;
            case kEventLsrExit:
                w = Mark(lsrStart_, mark.time, timeline_colors::kLsr, 2);
                lsrStart_ = 0.0;
                runEnded = true;
                break;
            case kEventIsrEnter:
                isrStart_ = mark.time;
                s0_ = s;
                break;
            case kEventIsrExit:
                w = Mark(isrStart_, mark.time, timeline_colors::kIsr, 2);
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
        if (simple_ && runEnded && !openRun && mark.time > ctx_.viewEnd)
            return;
    }
    // Runs still open at the end of the data reach beyond the right edge.
    const double beyond = BeyondRight(ctx_.viewEnd);
    int32_t w = 0;
    bool any = false;
    if (taskStart_ != 0.0) {
        w = Mark(taskStart_, beyond, timeline_colors::kTask, 2);
        DrawTaskGaps(e0_, data_.EventCount());
        any = true;
    }
    if (lsrStart_ != 0.0) {
        w = Mark(lsrStart_, beyond, timeline_colors::kLsr, 2);
        any = true;
    }
    if (isrStart_ != 0.0) {
        w = Mark(isrStart_, beyond, timeline_colors::kIsr, 2);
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
                 int shape) {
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
        case 5:
        case 16:
            canvas.FillRect(Rect{X1, mid - 4, X1 + 1, mid + 3}, color);
            canvas.FillRect(Rect{X2, mid - 4, X2 + 1, mid + 3}, color);
            canvas.FillRect(Rect{X1, mid - 2, X2, mid + 1}, color);
            return X2 - X1;
        case 10:
        case 13:
        case 14:
            canvas.FillRect(Rect{X1, mid - 4, X2 + 1, mid + 3}, color);
            return X2 + 1 - X1;
        case 11:
        case 12: {
            const int32_t d = (bottom - top) / 3 - 1;
            canvas.FillEllipse(Rect{X1 - d, mid - d, X1 + d, mid + d}, color);
            return 2 * d;
        }
        case 17:
        case 18:
            canvas.FillRect(Rect{X1 - 1, mid - 4, X2 + 2, mid + 3}, color);
            return X2 + 2 - (X1 - 1);
        default:  // 2, 3, 7, 9: bar
            canvas.FillRect(Rect{X1, top + 2, X2, bottom - 2}, color);
            return X2 - X1;
    }
}

const std::vector<double>* RowIndexCache::ColumnStarts(const Rect& row, double vs, double ve) {
    ColumnStartsOfView& c = columnStarts_;
    if (c.built && c.vs == vs && c.ve == ve && c.left == row.left && c.right == row.right)
        return c.ok ? &c.first : nullptr;
    c = ColumnStartsOfView{vs, ve, row.left, row.right, true, false, std::move(c.first)};
    // Found from an estimate by stepping to the neighbouring doubles, so that
    // comparing with it gives exactly what TimeToPixel would.
    const double span = ve - vs;
    const double width = static_cast<double>(row.right) - row.left;
    if (!(span > 0.0) || !std::isfinite(span) || !std::isfinite(vs) || !(width > 0.0) ||
        width > 1e6)
        return nullptr;
    const auto columns = static_cast<int64_t>(width);
    c.first.resize(static_cast<std::size_t>(columns));
    const double inf = std::numeric_limits<double>::infinity();
    for (int64_t k = 0; k < columns; ++k) {
        const int64_t column = row.left + k;
        const auto right = [&](double t) { return TimeToPixel(row, vs, ve, t) > column; };
        double t = vs + static_cast<double>(column + 1) / width * span;
        if (!std::isfinite(t))
            return nullptr;
        int guard = 0;
        while (right(t) && guard++ < 256)
            t = std::nextafter(t, -inf);
        while (!right(t) && guard++ < 256)
            t = std::nextafter(t, inf);
        if (guard >= 256 || !right(t) || right(std::nextafter(t, -inf)))
            return nullptr;
        c.first[static_cast<std::size_t>(k)] = t;
    }
    c.ok = true;
    return &c.first;
}

void RowIndexCache::Clear() {
    columnStarts_ = ColumnStartsOfView{};
    lines_.clear();
    gaps_.clear();
    gapsBuilt_ = false;
    recordsInOrder_ = true;
    switches_.clear();
    switchTimes_.clear();
    switchesBuilt_ = false;
}

bool RowIndexCache::RecordsInOrder(const TimelineData& data) {
    Gaps(data);
    return recordsInOrder_;
}

bool RowIndexCache::AfterLsrExit(const TimelineData& data, int64_t e) {
    Gaps(data);
    if (e <= 0 || e / 64 >= static_cast<int64_t>(afterLsrExit_.size()))
        return false;
    return (afterLsrExit_[static_cast<std::size_t>(e / 64)] >> (e % 64)) & 1u;
}

const std::vector<int32_t>& RowIndexCache::TaskSwitches(const TimelineData& data) {
    if (switchesBuilt_)
        return switches_;
    switchesBuilt_ = true;
    const int32_t count = data.EventCount();
    for (int32_t j = 0; j < count; ++j) {
        if (data.Record(j)->type == kEventTaskSwitch) {
            switches_.push_back(j);
            switchTimes_.push_back(data.Record(j)->time);
        }
    }
    return switches_;
}

const std::vector<double>& RowIndexCache::TaskSwitchTimes(const TimelineData& data) {
    TaskSwitches(data);
    return switchTimes_;
}

const RowIndexCache::LineIndex& RowIndexCache::For(const EVENT_LIST_TYPE& line) {
    const auto found = lines_.find(line.marks.data());
    if (found != lines_.end())
        return found->second;
    LineIndex index;
    bool simple = true;
    int pairStart = -1;  // the start kind of this line's runs
    bool open = false;
    double previous = -1e300;
    for (std::size_t m = 0; m < line.marks.size(); ++m) {
        const EVENT_ARRAY_TYPE& mark = line.marks[m];
        const int kind = mark.markKind;
        if (mark.time < previous)
            simple = false;
        previous = mark.time;
        if (IsErrorMark(kind))
            index.errorMarks.push_back(static_cast<int32_t>(m));
        if (IsRunStart(kind) || IsRunEnd(kind)) {
            index.runMarks.push_back(static_cast<int32_t>(m));
            if (IsRunStart(kind)) {
                if (pairStart == -1)
                    pairStart = kind;
                if (kind != pairStart || open)
                    simple = false;
                open = true;
            } else {
                if (pairStart == -1 || kind != EndOf(pairStart) || !open)
                    simple = false;
                open = false;
            }
        } else if (!open) {
            // A mark between runs is drawn in an order the folding of
            // whole runs does not reproduce.
            simple = false;
        }
    }
    index.simple = simple;
    return lines_.emplace(line.marks.data(), std::move(index)).first->second;
}

const PaintSummary& RowIndexCache::Summary(const TimelineData& data, const EVENT_LIST_TYPE& line) {
    For(line);
    LineIndex& index = lines_.find(line.marks.data())->second;
    if (index.summaryBuilt)
        return index.summary;
    index.summaryBuilt = true;
    if (!index.simple)
        return index.summary;
    const std::vector<int32_t>& gaps = Gaps(data);
    const auto time = [&](int64_t j) {
        const EventRecord* r = data.Record(j);
        return r != nullptr ? r->time : 0.0;
    };
    // Runs whose record ranges overlap could list a gap many times.
    const std::size_t cap = 2 * (gaps.size() + line.marks.size());
    const bool inOrder = recordsInOrder_;
    std::size_t hint = 0;
    const auto listGaps = [&](int64_t e0, int64_t e, std::vector<PaintSummary::GapSpan>& spans) {
        if (AfterLsrExit(data, e))
            spans.push_back({time(e - 1), time(e), -1});
        double previous = -HUGE_VAL;
        for (std::size_t g = LowerBoundNear(gaps, hint, e0 + 1);
             g < gaps.size() && gaps[g] <= e - 1; ++g) {
            const double t = time(gaps[g]);
            // Times out of order (or not numbers): the columns of the gaps
            // could not be found by walking the list.
            if (spans.size() >= cap || !inOrder || !(t >= previous))
                return false;
            previous = t;
            spans.push_back({t, time(gaps[g] + 1), gaps[g]});
        }
        return true;
    };
    index.summary.Build(line.marks, listGaps);
    return index.summary;
}

std::size_t RowIndexCache::SummaryBytes() const {
    std::size_t bytes = 0;
    for (const auto& [marks, index] : lines_)
        bytes += index.summary.MemoryBytes();
    return bytes;
}

const std::vector<int32_t>& RowIndexCache::Gaps(const TimelineData& data) {
    if (gapsBuilt_)
        return gaps_;
    gapsBuilt_ = true;
    const int64_t slots = static_cast<int64_t>(data.Trace().records.size());
    afterLsrExit_.assign(static_cast<std::size_t>(slots / 64 + 1), 0);
    recordsInOrder_ = true;
    for (int64_t j = 0; j < slots; ++j) {
        if (j > 0 && !(data.Record(j - 1)->time <= data.Record(j)->time))
            recordsInOrder_ = false;
        // Also for j + 1 == slots: the run still open at the end of the data
        // asks about the slot after the last.
        if (data.Record(j)->type == kEventLsrExit)
            afterLsrExit_[static_cast<std::size_t>((j + 1) / 64)] |= uint64_t{1} << ((j + 1) % 64);
        if (j + 1 >= slots)
            break;
        const int a = data.Record(j)->type;
        if ((a == kEventIsrExit || a == kEventLsrExit) &&
            data.Record(j + 1)->type == kEventLsrEnter)
            gaps_.push_back(static_cast<int32_t>(j));
    }
    return gaps_;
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

namespace {

// Keeps the fills of one row, moved so that the row's top is at 0.
class PictureRecorder : public NullCanvas {
  public:
    PictureRecorder(std::vector<RowPictureCache::Shape>& shapes, int32_t top)
        : shapes_(shapes), top_(top) {}
    void FillRect(const Rect& rect, Color color) override {
        shapes_.push_back({0, rect.Offset(0, -top_), color});
    }
    void DrawLine(Point from, Point to, Color color) override {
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
    Picture& picture = rows_[line.marks.data()];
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
        const Rect r = shape.rect.Offset(0, row.top);
        switch (shape.kind) {
            case 0:
                canvas.FillRect(r, shape.color);
                break;
            case 1:
                canvas.FillEllipse(r, shape.color);
                break;
            default:
                canvas.DrawLine(Point{r.left, r.top}, Point{r.right, r.bottom}, shape.color);
                break;
        }
    }
}

AxisTicks niceTicks(double viewStart, double viewEnd, int maxIntervals) {
    AxisTicks ticks;
    const double r = viewEnd - viewStart;
    if (!(r >= 0.0) || !std::isfinite(r) || std::fabs(viewEnd) > 1e12)
        return ticks;
    if (r == 0.0) {
        ticks.unit = 1.0;
        ticks.lastIndex = static_cast<int64_t>(std::ceil(viewEnd));
        ticks.firstIndex = ticks.lastIndex - 1;
        ticks.step = 1.0;
        ticks.any = true;
        return ticks;
    }
    const double step = std::pow(10.0, std::ceil(std::log10(r / 10.0)));
    if (!(step > 0.0) || !std::isfinite(step))
        return ticks;
    int64_t last = static_cast<int64_t>(std::trunc(viewEnd / step));
    if (static_cast<double>(last) * step < viewEnd)
        ++last;
    int64_t first = last;
    int n = 0;
    while (static_cast<double>(first) * step > viewStart && n < 1000) {
        --first;
        ++n;
    }
    ticks.unit = step;
    ticks.step = step;
    if (n < 6) {
        // Half steps: indices count halves from here on.
        ticks.unit = step / 2.0;
        ticks.step = ticks.unit;
        first *= 2;
        last *= 2;
        if (static_cast<double>(first + 1) * ticks.unit <= viewStart)
            first += 1;
        if (viewEnd <= static_cast<double>(last - 1) * ticks.unit)
            last -= 1;
    }
    if (static_cast<double>(last - first) > maxIntervals) {
        ticks.stride = 2;
        ticks.step = ticks.unit * 2.0;
    }
    ticks.firstIndex = first;
    ticks.lastIndex = last;
    ticks.any = true;
    return ticks;
}

const char* AxisLabelFormat(double step) {
    if (step > 0.01)
        return "%.2f";
    if (step > 0.001)
        return "%.3f";
    if (step > 0.0001)
        return "%.4f";
    if (step > 0.00001)
        return "%.5f";
    if (step > 0.000001)
        return "%.6f";
    return "%.7f";
}

void DrawTimeAxis(Canvas& canvas,
                  const Rect& header,
                  int maxIntervals,
                  double viewStart,
                  double viewEnd) {
    const AxisTicks ticks = niceTicks(viewStart, viewEnd, maxIntervals);
    if (!ticks.any || !(ticks.step > 0.0))
        return;
    const char* format = AxisLabelFormat(ticks.step);
    // Labels stand whole in the band; a tick outside it has none.
    AxisLabelRow labels(canvas, header.left, header.right, header.bottom - 3, kAnchorBaseline);
    // At most a handful of intervals; the bound only guards odd inputs.
    int guard = 0;
    for (int64_t k = ticks.firstIndex; k <= ticks.lastIndex && guard < 64;
         k += ticks.stride, ++guard) {
        const double t = static_cast<double>(k) * ticks.unit;
        const auto x = static_cast<int32_t>(std::clamp<int64_t>(
            TimeToPixel(header, viewStart, viewEnd, t) + header.left, -100000, 100000));
        canvas.DrawLine(Point{x, header.bottom}, Point{x, header.bottom - 4}, colors::kBlack);
        if (x >= header.left && x <= header.right)
            labels.Draw(x, StrFormat(format, t));
    }
}

}  // namespace kvo
