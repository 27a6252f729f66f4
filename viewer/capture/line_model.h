#pragma once
// Timeline line model: one line per task, LSR and ISR with its marks, built
// from the decoded records of an EventTrace, and the queries the displays make
// on it (visibility, nearest mark, zoom range).
//
// EventTrace keeps the lines (`lines()`) and the count of the last build
// (`lineCount()`); it includes this header for the types.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kvo {

class EventTrace;
class HandleNames;
class HandleTable;
class RecordStore;

// Line kinds.
enum LineKind : int32_t {
    kLineTask = 1,
    kLineLsr = 2,
    kLineIsr = 3,
    kLineIdleTask = 7,  // a task of the task table that never ran
    kLineStack = 11,    // system or main stack
};

// Mark kinds of their own; every other mark carries its record's kind. The
// value is the one retired record kind, so no record mark can be taken for it.
enum MarkKind : int16_t {
    kMarkRunEnd = 2,  // end of a task's run (made at the switch that ends it)
};
// Mark kind filter that matches every mark.
inline constexpr int kAnyMark = 255;
// Handle of the stack line.
inline constexpr uint32_t kStackLineHandle = 3;
// Deepest ISR nesting the builder follows.
inline constexpr int kMaxIsrDepth = 19;

// One mark on a line. Its time is the time of its record (a run's end is
// marked at the switch that ends it), read through MarkTime: a big capture
// has about as many marks as records, so they hold no copy of it and no
// padding either.
struct __attribute__((packed)) EVENT_ARRAY_TYPE {
    int32_t recordIndex = 0;  // index of the EventRecord the mark stands for
    int16_t markKind = 0;     // the record's kind; 2 = end of a task's run
};
static_assert(sizeof(EVENT_ARRAY_TYPE) == 6);

// One timeline line.
struct EVENT_LIST_TYPE {
    int32_t key = 0;  // row number given by the names pane; 0 when new
    std::string name;
    uint32_t handle = 0;                  // task, LSR or ISR; 3 for the stack line
    int32_t lineKind = 0;                 // 1 task, 2 LSR, 3 ISR, 7 task that never ran, 11 stack
    std::vector<EVENT_ARRAY_TYPE> marks;  // in time order
    int32_t spare = 0;
    float runTime = 0.0f;  // seconds
    float share = 0.0f;    // percent of the capture span
};

// Builds the lines of the decoded capture; runs once per capture (guarded by
// the timeline-built flag). Lines are named through `names`; the tasks that
// never ran come from its task records.
void BuildLines(EventTrace& trace, const HandleTable& names);

// The same with the handle and task tables the capture carries (what the file
// reader uses).
void BuildLines(EventTrace& trace);

// Deletes every line and clears the timeline-built flag.
void ClearLines(EventTrace& trace);

// The position of the first line with `handle` (any kind), or of a new line
// appended for it. A new line is named "System Stack" / "Main Stack" for kind
// 11, else by the display name of the record at `recordIndex` (its p1 for LSR,
// ISR, invoke and user event records, its handle otherwise).
int32_t FindOrCreateLine(EventTrace& trace,
                         const HandleNames& names,
                         uint32_t handle,
                         int32_t recordIndex,
                         int32_t lineKind);

// A copy of the line at `position` (0-based); false when there is none.
bool GetLine(const EventTrace& trace, int32_t position, EVENT_LIST_TYPE& out);

// The line at `position` without a copy; null when there is none.
const EVENT_LIST_TYPE* LineAt(const EventTrace& trace, int32_t position);

// The first line with `key`; null when none has it.
const EVENT_LIST_TYPE* FindLineByKey(const EventTrace& trace, int32_t key);

// Sets the key of the line at `position`; false when there is none.
bool SetLineKey(EventTrace& trace, int32_t position, int32_t key);

// 255 no such line; 1 shown, 0 hidden by its switch; 1 for the stack line;
// 2 for any other kind.
int LineVisible(const EventTrace& trace,
                int32_t position,
                bool showTasks,
                bool showLsrs,
                bool showIsrs);

// The time of the mark's record in seconds; 0 outside the records.
double MarkTime(const RecordStore& records, const EVENT_ARRAY_TYPE& mark);

// Record count - 1.
int32_t LastRecordIndex(const EventTrace& trace);

struct NearestMarkResult {
    int32_t recordIndex = -1;  // -1 when the line has no matching mark
    double time = 0.0;
};

// The matching mark nearest to `t` (filter: a mark kind, or kAnyMark). A mark
// after t wins only when t lies strictly beyond the midpoint between it and
// the last matching mark at or before t. Marks must be in time order.
NearestMarkResult NearestMark(const EventTrace& trace,
                              const EVENT_LIST_TYPE& line,
                              double t,
                              int markFilter);

struct TimeRange {
    double from = 0.0;
    double to = 0.0;
};

// A time range around `t` holding about `n` records; none when the capture
// has fewer than 2 records.
std::optional<TimeRange> ZoomWindow(const EventTrace& trace, int32_t n, double t);

}  // namespace kvo
