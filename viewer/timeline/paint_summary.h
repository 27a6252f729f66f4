#pragma once
// PaintSummary: the complete runs of one line whose runs of a single kind
// open and close in turn, kept as compact tables built once per capture.
//
// A pixel column that holds several whole runs shows only what the last of
// them leaves on top: its bar, a kernel gap in it, its error dots, or the
// dots of the runs before it. Per run the tables keep the start and end
// times, the start mark and whether it holds an error or a gap, plus a
// running count of runs with errors so that any stretch of runs answers
// "an error before the last?" in constant time. The runs of a column are
// found by a search over the end times, done level by level over coarser
// copies of them so that all columns of a row search together and the upper
// levels stay in the cache.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "viewer/capture/line_model.h"
#include "viewer/capture/record_store.h"

namespace kvo {

class PaintSummary {
  public:
    static constexpr int64_t kStep = 8;
    // A kernel gap inside a task run: an orange bar from `from` to `to`.
    // `record` is the record that opens it, or -1 for the gap right before
    // the run's end, which is always drawn first.
    struct GapSpan {
        double from = 0.0;
        double to = 0.0;
        int32_t record = -1;
    };
    // Appends the kernel gaps of the task run from record e0 to record e in
    // drawing order; false when they cannot be drawn from the list alone
    // (their times out of order, too many).
    using GapTest = std::function<bool(int64_t e0, int64_t e, std::vector<GapSpan>& spans)>;

    // Builds from the marks of a line, timed by their `records` (0 outside
    // them). Stays empty unless the marks are in time order with finite
    // times, start with a run, and every other mark lies inside a run (then
    // the fold of whole runs is exact).
    void Build(const std::vector<EVENT_ARRAY_TYPE>& marks,
               const RecordStore& records,
               const GapTest& gapIn);
    void Clear();

    bool Empty() const { return ends_.empty(); }
    int64_t RunCount() const { return static_cast<int64_t>(ends_.size()); }
    int StartKind() const { return startKind_; }

    // Mark index where run r starts; for r == RunCount() the mark after the
    // last complete run. Runs follow each other directly, so run r ends at
    // StartMark(r + 1) - 1.
    int64_t StartMark(int64_t r) const {
        return r < RunCount() ? runs_[static_cast<std::size_t>(r)].startMark : tail_;
    }
    double StartTime(int64_t r) const { return runs_[static_cast<std::size_t>(r)].startTime; }
    double EndTime(int64_t r) const { return ends_[static_cast<std::size_t>(r)]; }
    bool HasError(int64_t r) const {
        return (runs_[static_cast<std::size_t>(r)].meta & kErrorBit) != 0;
    }
    bool HasGap(int64_t r) const {
        return (runs_[static_cast<std::size_t>(r)].meta & kGapBit) != 0;
    }
    // Whether the gaps of run r are all listed, in drawing order.
    bool GapsListed(int64_t r) const {
        return (runs_[static_cast<std::size_t>(r)].meta & kUnlistedBit) == 0;
    }
    // The listed gaps of run r: [GapsBegin(r), GapsEnd(r)).
    const GapSpan* GapsBegin(int64_t r) const {
        return spans_.data() + gapFirst_[static_cast<std::size_t>(r)];
    }
    const GapSpan* GapsEnd(int64_t r) const {
        return spans_.data() + gapFirst_[static_cast<std::size_t>(r) + 1];
    }
    // Whether any run in [a, b) holds an error mark (0 <= a <= b <= RunCount()).
    bool AnyErrorIn(int64_t a, int64_t b) const {
        return a < b && ErrorsBefore(b) > ErrorsBefore(a);
    }
    const std::vector<double>& Ends() const { return ends_; }

    // Number of runs that end before t.
    int64_t EndsBefore(double t) const;
    // For each of the ascending limits, the number of runs that end before it.
    void EndsBeforeEach(const std::vector<double>& limits, std::vector<int64_t>& out) const;
    // Asks the processor to load what folding the runs just before and
    // after run r reads, so the loads of many columns overlap.
    void Prefetch(int64_t r) const {
        if (r > 0 && r <= RunCount()) {
            __builtin_prefetch(&runs_[static_cast<std::size_t>(r - 1)]);
            __builtin_prefetch(&ends_[static_cast<std::size_t>(r - 1)]);
            if (r < RunCount())
                __builtin_prefetch(&runs_[static_cast<std::size_t>(r)] + 1);
        }
    }
    // The complete run that starts at mark m, searched forward from `hint`
    // (moved to the answer); -1 when no complete run starts there.
    int64_t RunStartingAt(int64_t m, int64_t& hint) const;

    // Bytes held by the tables.
    std::size_t MemoryBytes() const;

  private:
    static constexpr uint32_t kErrorBit = 1u << 31;
    static constexpr uint32_t kGapBit = 1u << 30;
    static constexpr uint32_t kUnlistedBit = 1u << 29;
    static constexpr uint32_t kCountMask = kUnlistedBit - 1;
    struct Run {
        double startTime = 0.0;
        int32_t startMark = 0;
        uint32_t meta = 0;  // error and gap bits, runs with errors before this one
    };
    uint32_t ErrorsBefore(int64_t r) const {
        return r < RunCount() ? runs_[static_cast<std::size_t>(r)].meta & kCountMask : errorRuns_;
    }

    std::vector<Run> runs_;
    std::vector<double> ends_;
    // Gaps of task runs: run r has spans_[gapFirst_[r] .. gapFirst_[r + 1]).
    std::vector<GapSpan> spans_;
    std::vector<uint32_t> gapFirst_;
    // levels_[k] holds every kStep^(k + 1)-th end time.
    std::vector<std::vector<double>> levels_;
    int64_t tail_ = 0;
    uint32_t errorRuns_ = 0;
    int startKind_ = 0;
};

}  // namespace kvo
