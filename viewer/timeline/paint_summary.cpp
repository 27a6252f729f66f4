#include "viewer/timeline/paint_summary.h"

#include <algorithm>
#include <cmath>

#include "viewer/capture/event_record.h"
#include "viewer/timeline/run_marks.h"

namespace kvo {

void PaintSummary::Clear() {
    // Lets the memory go too: a line that turns out not to qualify keeps none.
    std::vector<Run>().swap(runs_);
    std::vector<double>().swap(ends_);
    std::vector<GapSpan>().swap(spans_);
    std::vector<uint32_t>().swap(gapFirst_);
    levels_.clear();
    tail_ = 0;
    errorRuns_ = 0;
    startKind_ = 0;
}

void PaintSummary::Build(const std::vector<EVENT_ARRAY_TYPE>& marks,
                         const RecordStore& records,
                         const GapTest& gapIn) {
    Clear();
    const auto timeOf = [&records](const EVENT_ARRAY_TYPE& mark) {
        return MarkTime(records, mark);
    };
    if (marks.empty() || !IsRunStart(marks.front().markKind))
        return;
    const int startKind = marks.front().markKind;
    const int endKind = EndOf(startKind);
    // At most one run per end mark: reserving that keeps the growth of the
    // tables (and the copy a shrink makes) off the peak.
    const auto endMarks = static_cast<std::size_t>(
        std::count_if(marks.begin(), marks.end(),
                      [endKind](const EVENT_ARRAY_TYPE& m) { return m.markKind == endKind; }));
    runs_.reserve(endMarks);
    ends_.reserve(endMarks);
    gapFirst_.reserve(endMarks + 1);
    bool open = false;
    bool runError = false;
    int64_t runStart = 0;
    double previous = -HUGE_VAL;
    for (std::size_t m = 0; m < marks.size(); ++m) {
        const EVENT_ARRAY_TYPE& mark = marks[m];
        const int kind = mark.markKind;
        const double time = timeOf(mark);
        if (!std::isfinite(time) || time < previous) {
            Clear();
            return;
        }
        previous = time;
        if (IsRunStart(kind)) {
            if (kind != startKind || open) {
                Clear();
                return;
            }
            open = true;
            runError = false;
            runStart = static_cast<int64_t>(m);
        } else if (IsRunEnd(kind)) {
            if (kind != endKind || !open) {
                Clear();
                return;
            }
            open = false;
            const EVENT_ARRAY_TYPE& start = marks[static_cast<std::size_t>(runStart)];
            if (errorRuns_ >= kCountMask || spans_.size() >= UINT32_MAX / 2) {
                Clear();  // beyond what the tables count
                return;
            }
            uint32_t meta = errorRuns_;
            if (runError) {
                meta |= kErrorBit;
                ++errorRuns_;
            }
            gapFirst_.push_back(static_cast<uint32_t>(spans_.size()));
            if (startKind == kEventTaskSwitch && gapIn) {
                const std::size_t before = spans_.size();
                if (!gapIn(start.recordIndex, mark.recordIndex, spans_)) {
                    spans_.resize(before);
                    meta |= kGapBit | kUnlistedBit;
                } else if (spans_.size() > before) {
                    meta |= kGapBit;
                }
            }
            runs_.push_back(Run{timeOf(start), static_cast<int32_t>(runStart), meta});
            ends_.push_back(time);
            tail_ = static_cast<int64_t>(m) + 1;
        } else {
            if (!open) {
                Clear();
                return;
            }
            runError = runError || IsErrorMark(kind);
        }
    }
    startKind_ = startKind;
    gapFirst_.push_back(static_cast<uint32_t>(spans_.size()));
    runs_.shrink_to_fit();
    ends_.shrink_to_fit();
    spans_.shrink_to_fit();
    gapFirst_.shrink_to_fit();
    const std::vector<double>* finer = &ends_;
    while (finer->size() > static_cast<std::size_t>(kStep)) {
        std::vector<double> coarser;
        coarser.reserve(finer->size() / kStep + 1);
        for (std::size_t k = 0; k < finer->size(); k += kStep)
            coarser.push_back((*finer)[k]);
        levels_.push_back(std::move(coarser));
        finer = &levels_.back();
    }
}

namespace {

// Entries of `top` (at most a few) below the limit.
int64_t CountBelow(const std::vector<double>& top, double limit) {
    int64_t count = 0;
    for (const double t : top)
        count += static_cast<int64_t>(t < limit);
    return count;
}

// From the count p of entries below `limit` in a table holding every kStep-th
// entry of `finer`, the count in `finer`: the answer lies in the kStep - 1
// entries after entry (p - 1) x kStep. No branch depends on the times read,
// so searches for many limits overlap their memory reads.
int64_t Refine(const std::vector<double>& finer, int64_t p, double limit) {
    const auto size = static_cast<int64_t>(finer.size());
    if (p == 0 || size == 0)
        return 0;
    const int64_t step = PaintSummary::kStep;
    const int64_t lo = (p - 1) * step + 1;
    const int64_t hi = std::min(p * step, size);
    int64_t below = 0;
    for (int64_t i = lo; i < lo + step - 1; ++i) {
        const int64_t at = std::min(i, size - 1);
        below += static_cast<int64_t>(i < hi) &
                 static_cast<int64_t>(finer[static_cast<std::size_t>(at)] < limit);
    }
    return lo + below;
}

}  // namespace

int64_t PaintSummary::EndsBefore(double t) const {
    if (ends_.empty())
        return 0;
    int64_t p = CountBelow(levels_.empty() ? ends_ : levels_.back(), t);
    for (auto k = static_cast<int64_t>(levels_.size()) - 1; k >= 0; --k)
        p = Refine(k == 0 ? ends_ : levels_[static_cast<std::size_t>(k - 1)], p, t);
    return p;
}

void PaintSummary::EndsBeforeEach(const std::vector<double>& limits,
                                  std::vector<int64_t>& out) const {
    out.assign(limits.size(), 0);
    if (ends_.empty())
        return;
    // Start at the finest level not much longer than the list of limits and
    // walk it once alongside the limits; then refine level by level.
    const auto tableAt = [&](int64_t k) -> const std::vector<double>& {
        return k == 0 ? ends_ : levels_[static_cast<std::size_t>(k - 1)];
    };
    int64_t k = 0;
    while (k < static_cast<int64_t>(levels_.size()) && tableAt(k).size() > 4 * limits.size())
        ++k;
    const std::vector<double>& start = tableAt(k);
    std::size_t e = 0;
    for (std::size_t c = 0; c < limits.size(); ++c) {
        if (c > 0 && !(limits[c] >= limits[c - 1]))
            e = 0;  // not ascending: count afresh
        while (e < start.size() && start[e] < limits[c])
            ++e;
        out[c] = static_cast<int64_t>(e);
    }
    // One level at a time for all limits.
    constexpr std::size_t kAhead = 16;  // columns whose reads are asked for early
    for (--k; k >= 0; --k) {
        const std::vector<double>& finer = tableAt(k);
        for (std::size_t c = 0; c < limits.size(); ++c) {
            if (c + kAhead < limits.size()) {
                const int64_t p = out[c + kAhead];
                const auto at = static_cast<std::size_t>(std::max<int64_t>(p - 1, 0) * kStep);
                if (at < finer.size())
                    __builtin_prefetch(&finer[at]);
            }
            out[c] = Refine(finer, out[c], limits[c]);
        }
    }
}

int64_t PaintSummary::RunStartingAt(int64_t m, int64_t& hint) const {
    const int64_t n = RunCount();
    int64_t h = std::clamp<int64_t>(hint, 0, n);
    const auto before = [m](const Run& run) { return run.startMark < m; };
    const auto at = [&](int64_t r) { return runs_.begin() + static_cast<std::ptrdiff_t>(r); };
    int64_t r;
    if (h < n && before(runs_[static_cast<std::size_t>(h)])) {
        // Forward, by doubling steps: a paint moves left to right.
        int64_t step = 1;
        int64_t lo = h + 1;
        while (lo + step <= n && before(runs_[static_cast<std::size_t>(lo + step - 1)])) {
            lo += step;
            step *= 2;
        }
        r = std::partition_point(at(lo), at(std::min(n, lo + step)), before) - runs_.begin();
    } else if (h == 0 || before(runs_[static_cast<std::size_t>(h - 1)])) {
        r = h;
    } else {
        r = std::partition_point(at(0), at(h), before) - runs_.begin();
    }
    hint = r;
    return r < n && runs_[static_cast<std::size_t>(r)].startMark == m ? r : -1;
}

std::size_t PaintSummary::MemoryBytes() const {
    std::size_t bytes = runs_.capacity() * sizeof(Run) + ends_.capacity() * sizeof(double) +
                        spans_.capacity() * sizeof(GapSpan) +
                        gapFirst_.capacity() * sizeof(uint32_t);
    for (const auto& level : levels_)
        bytes += level.capacity() * sizeof(double);
    return bytes + levels_.capacity() * sizeof(levels_.front());
}

}  // namespace kvo
