#pragma once
// Who has the processor between records: the innermost ISR, else the LSR
// that runs, else the current task. Each stretch of one line's ownership is a
// run; runs are reported in time order as they end and never overlap. Nesting
// follows the line model: at most 19 ISR levels, exits without an enter are
// ignored. Unlike the line model's run times, an outer ISR's runs leave out
// the time of an ISR nested in it, and a run still open at the last record
// is shown up to that record.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "viewer/capture/event_record.h"
#include "viewer/capture/event_trace.h"

namespace kvo {

struct CpuRun {
    int32_t line = -1;  // position in the capture's line list
    double start = 0.0;
    double end = 0.0;
};

class CpuOwnership {
  public:
    explicit CpuOwnership(const EventTrace& trace);

    // The position of the line of `handle`, or -1.
    int32_t LineOf(uint32_t handle) const;
    // The line that has the processor now, or -1.
    int32_t Owner() const;

    // Takes record `r` into account; calls run(CpuRun) when it ends a run.
    template <typename Run>
    void Feed(const EventRecord& r, Run&& run) {
        const int32_t before = Owner();
        Apply(r);
        const int32_t after = Owner();
        if (after == before)
            return;
        if (before >= 0 && r.time > since_)
            run(CpuRun{before, since_, r.time});
        since_ = r.time;
    }

    // Ends the run still open at `end` (the last record's time).
    template <typename Run>
    void Finish(double end, Run&& run) {
        const int32_t owner = Owner();
        if (owner >= 0 && end > since_)
            run(CpuRun{owner, since_, end});
        since_ = end;
    }

  private:
    void Apply(const EventRecord& r);

    std::unordered_map<uint32_t, int32_t> lineOfHandle_;
    int32_t task_ = -1;
    int32_t lsr_ = -1;
    std::vector<int32_t> isrs_;
    double since_ = 0.0;
};

}  // namespace kvo
