#pragma once
// Timeline line model: one line per task, LSR and ISR with its marks, built
// from the decoded records of an EventTrace.
//
// EventTrace keeps the lines in `std::vector<EVENT_LIST_TYPE> lines` and the
// count of the last build in `lineCount`; it includes this header for the types.

#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

class EventTrace;

// One mark on a line.
struct EVENT_ARRAY_TYPE {
    int32_t recordIndex = 0;  // index of the EventRecord the mark stands for
    int16_t markKind = 0;     // the record's kind; 2 = end of a task's run
    double time = 0.0;        // seconds
};

// One timeline line.
struct EVENT_LIST_TYPE {
    int32_t key = 0;  // row number given by the names pane; 0 when new
    std::string name;
    uint32_t handle = 0;   // task, LSR or ISR; 3 for the stack line
    int32_t lineKind = 0;  // 1 task, 2 LSR, 3 ISR, 7 task that never ran, 11 stack
    std::vector<EVENT_ARRAY_TYPE> marks;
    int32_t spare = 0;
    float runTime = 0.0f;  // seconds
    float share = 0.0f;    // percent of the capture span
};

// Builds the lines of the decoded capture; runs once per capture (guarded by
// the timeline-built flag).
void BuildLines(EventTrace& trace);

}  // namespace kvo
