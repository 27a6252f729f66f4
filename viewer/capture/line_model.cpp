/*
 * Builds the timeline lines of a decoded capture and answers the displays' queries on them.
 * BuildLines first asks for the stack line when there is one. It then runs LineWalk twice over the
 * records through a single LineIndex. The first walk only counts each line's marks so their arrays
 * can be reserved; the second fills marks and run times. Next it adds a made-up switch when no
 * switch was seen, then lines for table tasks that never ran, and finally each line's share of the
 * span before the trace takes the vector. Because LineIndex creates a line the first time a handle
 * is asked for, line positions follow first appearance.
 */
#include "viewer/capture/line_model.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <utility>

#include "viewer/capture/event_trace.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/kernel/kernel_release.h"

namespace kvo {

namespace {

constexpr KernelRelease kStackNameKernel = release::k4_0_1;     // "System Stack" from here on
constexpr KernelRelease kMadeUpSwitchKernel = release::k4_2_0;  // first task from the record
constexpr int32_t kSpareSlotOffset = 6;                         // slot past the records for it
// Seconds that the made-up switch is placed before the first record, so its time precedes every
// record.
constexpr double kMadeUpSwitchLead = 1e-7;

// The range test relies on the LSR enter to invoke kinds being contiguous values; these records
// and user events name their line by p1 rather than by the record's handle.
bool NamedByP1(uint16_t kind) {
    return (kind >= kEventLsrEnter && kind <= kEventLsrInvoke) || kind == kEventUserEvent;
}

// A stack line takes its fixed name from the kernel release. A valid record index names the line
// from that record. Otherwise, as with index -1 or an index past the stored records, the handle
// itself is used. Key, marks and times keep their defaults.
EVENT_LIST_TYPE NewLine(const EventTrace& trace,
                        const HandleNames& names,
                        uint32_t handle,
                        int32_t recordIndex,
                        int32_t lineKind) {
    EVENT_LIST_TYPE line;
    line.handle = handle;
    line.lineKind = lineKind;
    if (lineKind == kLineStack) {
        line.name = KernelRelease{trace.kernelVersion()} >= kStackNameKernel ? "System Stack"
                                                                             : "Main Stack";
    } else if (recordIndex >= 0 && static_cast<std::size_t>(recordIndex) < trace.records().size()) {
        const EventRecord& r = trace.records()[static_cast<std::size_t>(recordIndex)];
        line.name = names.DisplayName(NamedByP1(r.type) ? r.p1 : r.handle);
    } else {
        line.name = names.DisplayName(handle);
    }
    return line;
}

// Line look-up by handle for the one pass of the builder; the list only grows
// during a build, so the first line of a handle never moves.
class LineIndex {
  public:
    // Indexes lines already in the vector; when a handle repeats, emplace keeps its first
    // position.
    LineIndex(std::vector<EVENT_LIST_TYPE>& lines,
              const EventTrace& trace,
              const HandleNames& names)
        : lines_(lines), trace_(trace), names_(names) {
        for (std::size_t i = 0; i < lines_.size(); ++i)
            byHandle_.emplace(lines_[i].handle, i);
    }

    // The reference stays valid only until the next Get that appends a line, since push_back may
    // reallocate the vector.
    EVENT_LIST_TYPE& Line(std::size_t position) { return lines_[position]; }

    std::size_t Get(uint32_t handle, int32_t recordIndex, int32_t lineKind) {
        // Most look-ups repeat a handle seen a few records before.
        Recent& recent = recent_[(handle * 0x9E3779B1u) >> (32 - kRecentBits)];
        if (recent.position != kNoPosition && recent.handle == handle)
            return recent.position;
        // A hit, cached or mapped, ignores recordIndex and lineKind, so a line keeps the kind and
        // name of the request that created it.
        const auto it = byHandle_.find(handle);
        std::size_t position;
        if (it != byHandle_.end()) {
            position = it->second;
        } else {
            lines_.push_back(NewLine(trace_, names_, handle, recordIndex, lineKind));
            position = lines_.size() - 1;
            byHandle_.emplace(handle, position);
        }
        recent = {handle, position};
        return position;
    }

  private:
    static constexpr int kRecentBits = 6;
    static constexpr std::size_t kNoPosition = static_cast<std::size_t>(-1);
    struct Recent {
        uint32_t handle = 0;
        // kNoPosition marks an unused slot, so handle 0 cannot hit an empty entry.
        std::size_t position = kNoPosition;
    };

    std::vector<EVENT_LIST_TYPE>& lines_;
    const EventTrace& trace_;
    const HandleNames& names_;
    std::unordered_map<uint32_t, std::size_t> byHandle_;
    std::array<Recent, std::size_t{1} << kRecentBits> recent_{};
};

// Stands for no current task or LSR in LineWalk.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The walk of step 3: who runs, and where each record's mark goes.
class LineWalk {
  public:
    LineWalk(const EventTrace& trace, LineIndex& index) : trace_(trace), index_(index) {}

    // With `counts`, only counts each line's marks (and makes the lines);
    // the run times it adds up are not kept.
    void Run(std::vector<std::size_t>* counts = nullptr) {
        counts_ = counts;
        // Only records that are both stored and counted are walked; a negative recordCount counts
        // as 0, and the walk then does nothing.
        const std::size_t count = std::min<std::size_t>(
            trace_.records().size(), static_cast<std::size_t>(std::max(trace_.recordCount(), 0)));
        if (count == 0)
            return;
        // At the first switch nothing is closed and runStart_ stays at this time, so the first
        // task's run is counted from the first record.
        runStart_ = lsrStart_ = isrStart_ = trace_.records().time(0);
        for (std::size_t i = 0; i < count; ++i)
            Step(i);
    }

    bool SawTask() const { return task_ != kNone; }

  private:
    void Mark(std::size_t line, int32_t i, int16_t kind) {
        if (counts_ != nullptr) {
            if (counts_->size() <= line)
                counts_->resize(line + 1, 0);
            ++(*counts_)[line];
            return;
        }
        index_.Line(line).marks.push_back({i, kind});
    }

    // Reads only the fields a mark needs, not the whole record.
    void Step(std::size_t at) {
        const RecordStore& records = trace_.records();
        const auto i = static_cast<int32_t>(at);
        const double t = records.time(at);
        const uint16_t type = records.type(at);
        switch (type) {
            case kEventTaskSwitch:
                if (task_ != kNone) {
                    Mark(task_, i, kMarkRunEnd);
                    // Run time is the span since the last switch less the LSR and ISR time inside
                    // it, floored at 0. For example, switches at 1.0 s and 1.5 s with 0.1 s of
                    // LSRs and 0.05 s of ISRs add 0.35 s.
                    const double ran = t - runStart_ - lsrTime_ - isrTime_;
                    index_.Line(task_).runTime += static_cast<float>(std::max(0.0, ran));
                    lsrTime_ = isrTime_ = 0.0f;
                    runStart_ = t;
                }
                task_ = index_.Get(records.handle(at), i, kLineTask);
                Mark(task_, i, kEventTaskSwitch);
                break;
            case kEventLsrEnter:
                // A new enter replaces lsr_ without any exit mark for the previous LSR.
                lsr_ = index_.Get(records.p1(at), i, kLineLsr);
                Mark(lsr_, i, kEventLsrEnter);
                lsrStart_ = t;
                break;
            case kEventLsrExit:
                // An exit with no LSR running is ignored; the exit mark goes on the line of the
                // exit's own p1.
                if (lsr_ != kNone) {
                    const std::size_t line = index_.Get(records.p1(at), i, kLineLsr);
                    Mark(line, i, kEventLsrExit);
                    const float ran = static_cast<float>(t - lsrStart_);
                    lsrTime_ += ran;
                    index_.Line(line).runTime += ran;
                    lsr_ = kNone;
                }
                break;
            case kEventIsrEnter: {
                const std::size_t line = index_.Get(records.p1(at), i, kLineIsr);
                // The outermost ISR runs at depth 1, so isr_[0] is never written; past
                // kMaxIsrDepth the depth stays at the cap and the top slot is overwritten.
                depth_ = std::min(depth_ + 1, kMaxIsrDepth);
                isr_[static_cast<std::size_t>(depth_)] = line;
                Mark(line, i, kEventIsrEnter);
                isrStart_ = t;
                break;
            }
            case kEventIsrExit:
                // Exits beyond the entries seen are skipped, so depth never drops below 0.
                if (depth_ > 0) {
                    const std::size_t line = index_.Get(records.p1(at), i, kLineIsr);
                    Mark(line, i, kEventIsrExit);
                    const float ran = static_cast<float>(t - isrStart_);
                    // ISR and LSR time are kept apart from the task's run and subtracted from it
                    // at the next switch.
                    isrTime_ += ran;
                    index_.Line(line).runTime += ran;
                    --depth_;
                }
                break;
            case kEventSsrEntry:
            case kEventSsrExit:
            case kEventLsrInvoke:
            case kEventError:
            case kEventErrorWithOffset:
            case kEventUserEvent:
            case kEventUserPrint:
            case kEventLsrSsrEntry:
            case kEventLsrSsrExit:
            case kEventPortalEntry:
            case kEventPortalExit: {
                // Kernel calls, errors and user records mark the innermost ISR, else the running
                // LSR, else the current task; before the first switch, with no interrupt running,
                // they are not marked.
                const std::size_t line = depth_ > 0      ? isr_[static_cast<std::size_t>(depth_)]
                                         : lsr_ != kNone ? lsr_
                                                         : task_;
                if (line != kNone)
                    Mark(line, i, static_cast<int16_t>(type));
                break;
            }
            default:  // 0, 2, 3 and unknown kinds carry no mark
                break;
        }
    }

    const EventTrace& trace_;
    LineIndex& index_;
    std::size_t task_ = kNone;
    std::size_t lsr_ = kNone;
    std::array<std::size_t, kMaxIsrDepth + 1> isr_{};
    int depth_ = 0;
    double runStart_ = 0.0;
    double lsrStart_ = 0.0;
    double isrStart_ = 0.0;
    float lsrTime_ = 0.0f;
    float isrTime_ = 0.0f;
    std::vector<std::size_t>* counts_ = nullptr;
};

bool HasStackLine(const EventTrace& trace) {
    // From kStackNameKernel on, the stack line always exists; earlier kernels need a nonzero stack
    // range whose end lies above its top.
    if (KernelRelease{trace.kernelVersion()} >= kStackNameKernel)
        return true;
    const uint32_t top = trace.config().SystemStackTop().address;
    const uint32_t end = trace.config().SystemStackEnd().address;
    return top != 0 && end != 0 && end > top;
}

// Without any task switch the task that was current at capture time ran from
// the start: a made-up switch goes into a spare slot past the records.
void AddMadeUpSwitch(EventTrace& trace, LineIndex& index) {
    const uint32_t current = trace.config().CurrentTask().value;
    if (trace.recordCount() < 1 || trace.records().empty() ||
        KernelRelease{trace.kernelVersion()} < kMadeUpSwitchKernel || current == 0)
        return;
    // The slot lies past every record, whatever the file's count claims.
    const std::size_t base = std::max<std::size_t>(trace.recordCapacity(),
                                                   static_cast<std::size_t>(trace.recordCount()));
    // For example, a capacity of 1000 and a count of 900 give slot 1006.
    const std::size_t slot = base + kSpareSlotOffset;
    // The slot has to fit the int32 record index that a mark holds.
    if (slot > static_cast<std::size_t>(INT32_MAX))
        return;
    EventRecord made;
    made.type = kEventTaskSwitch;
    made.handle = current;
    made.time = trace.records().time(0) - kMadeUpSwitchLead;
    made.p1 = kUnusedParameter;
    trace.AddMadeUpRecord(slot, made);
    const int32_t at = static_cast<int32_t>(slot);
    // Get may append the line, so the reference is taken only after it returns.
    EVENT_LIST_TYPE& line = index.Line(index.Get(current, at, kLineTask));
    // The mark goes to the front because its time precedes every record, which keeps the marks in
    // time order.
    line.marks.insert(line.marks.begin(), {at, kEventTaskSwitch});
}

}  // namespace

int32_t FindOrCreateLine(EventTrace& trace,
                         const HandleNames& names,
                         uint32_t handle,
                         int32_t recordIndex,
                         int32_t lineKind) {
    // A linear scan over the trace's own lines, separate from LineIndex; each call costs one pass.
    for (std::size_t i = 0; i < trace.lines().size(); ++i) {
        if (trace.lines()[i].handle == handle)
            return static_cast<int32_t>(i);
    }
    return trace.AppendLine(NewLine(trace, names, handle, recordIndex, lineKind));
}

void BuildLines(EventTrace& trace, const HandleTable& names) {
    // Once built, no lines are rebuilt; only ForgetLineCount runs.
    if (trace.flags().timelineBuilt) {
        trace.ForgetLineCount();
        return;
    }
    trace.DropLines();

    std::vector<EVENT_LIST_TYPE> lines;
    LineIndex index(lines, trace, names);
    // Asked for first, so the stack line takes position 0 when present.
    if (HasStackLine(trace))
        index.Get(kStackLineHandle, -1, kLineStack);

    // Marks are the bulk of a big capture's lines: a counting walk first
    // sizes every line exactly, so no array grows to twice what it holds.
    std::vector<std::size_t> counts;
    LineWalk(trace, index).Run(&counts);
    // counts only covers lines up to the last one that got a mark, so lines past its end reserve
    // nothing.
    for (std::size_t i = 0; i < counts.size(); ++i) {
        lines[i].marks.reserve(counts[i]);
        // The counting walk already added run times to the lines, so they are reset here before
        // the real walk.
        lines[i].runTime = 0.0f;
    }
    // Same records in the same order, so this walk meets the lines the counting walk made at the
    // same positions.
    LineWalk walk(trace, index);
    walk.Run();
    if (!walk.SawTask())
        AddMadeUpSwitch(trace, index);

    const std::vector<TaskRecord>& tasks = names.taskRecords();
    // Task record 0 is skipped, and the bound is the vector's last index; for example, a count of
    // 5 with 4 records gives tasks 1 to 3.
    const int32_t taskCount =
        std::min<int32_t>(names.taskRecordCount(), static_cast<int32_t>(tasks.size()) - 1);
    for (int32_t i = 1; i <= taskCount; ++i) {
        const uint32_t handle = tasks[static_cast<std::size_t>(i)].tcbAddress();
        const std::size_t before = lines.size();
        // A task already on the timeline keeps its line; only a line created here becomes an
        // idle-task line with a small reserve.
        const std::size_t at = index.Get(handle, -1, kLineIdleTask);
        if (lines.size() != before)
            lines[at].marks.reserve(30);
    }

    // Shares are set only when the configuration records an event buffer size; otherwise every
    // share stays 0.
    if (trace.config().ConfigWord(KernelConfigRecord::kCfEventBufferSize) != 0 &&
        trace.recordCount() > 0 && !trace.records().empty()) {
        const std::size_t last =
            std::min<std::size_t>(static_cast<std::size_t>(trace.recordCount()),
                                  trace.records().size()) -
            1;
        // The span runs from the first to the last counted record; 0.5 s of run over a 2 s span
        // gives a share of 25.
        const double span = trace.records().time(last) - trace.records().time(0);
        // A capture without a time span gives every line a share of 0.
        for (EVENT_LIST_TYPE& line : lines)
            line.share = span > 0.0 ? static_cast<float>(line.runTime * 100.0 / span) : 0.0f;
    }
    trace.AdoptLines(std::move(lines));
}

void BuildLines(EventTrace& trace) {
    // The table holds the record it may refresh; reading names from the
    // capture's tables leaves it as it is.
    HandleTable names(trace.LiveConfig());
    names.LoadFromCapture(trace.tables());
    BuildLines(trace, names);
}

void ClearLines(EventTrace& trace) {
    trace.DropLines();
}

// Copies the whole line, marks included; LineAt avoids that copy.
bool GetLine(const EventTrace& trace, int32_t position, EVENT_LIST_TYPE& out) {
    const EVENT_LIST_TYPE* line = LineAt(trace, position);
    if (line == nullptr)
        return false;
    out = *line;
    return true;
}

const EVENT_LIST_TYPE* LineAt(const EventTrace& trace, int32_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= trace.lines().size())
        return nullptr;
    return &trace.lines()[static_cast<std::size_t>(position)];
}

// A new line's key is 0, so key 0 finds the first line not yet given a row.
const EVENT_LIST_TYPE* FindLineByKey(const EventTrace& trace, int32_t key) {
    for (const EVENT_LIST_TYPE& line : trace.lines()) {
        if (line.key == key)
            return &line;
    }
    return nullptr;
}

bool SetLineKey(EventTrace& trace, int32_t position, int32_t key) {
    return trace.SetLineKey(position, key);
}

int LineVisible(const EventTrace& trace,
                int32_t position,
                bool showTasks,
                bool showLsrs,
                bool showIsrs) {
    const EVENT_LIST_TYPE* line = LineAt(trace, position);
    if (line == nullptr)
        return 255;
    switch (line->lineKind) {
        case kLineTask:
        case kLineIdleTask:
            return showTasks ? 1 : 0;
        case kLineStack:
            return 1;
        case kLineLsr:
            return showLsrs ? 1 : 0;
        case kLineIsr:
            return showIsrs ? 1 : 0;
        default:
            return 2;
    }
}

int32_t LastRecordIndex(const EventTrace& trace) {
    // Gives -1 for an empty capture; it follows the counted records, not the stored ones.
    return trace.recordCount() - 1;
}

double MarkTime(const RecordStore& records, const EVENT_ARRAY_TYPE& mark) {
    const auto at = static_cast<std::size_t>(mark.recordIndex);
    // A negative index or one past the stored records reads as 0.
    return mark.recordIndex >= 0 && at < records.size() ? records.time(at) : 0.0;
}

NearestMarkResult NearestMark(const EventTrace& trace,
                              const EVENT_LIST_TYPE& line,
                              double t,
                              int markFilter) {
    const std::vector<EVENT_ARRAY_TYPE>& marks = line.marks;
    const auto time = [&trace](const EVENT_ARRAY_TYPE& m) { return MarkTime(trace.records(), m); };
    const auto matches = [markFilter](const EVENT_ARRAY_TYPE& m) {
        return markFilter == kAnyMark || m.markKind == markFilter;
    };
    // First mark after t; the candidate is the last matching one before it.
    const auto after = std::partition_point(
        marks.begin(), marks.end(), [&](const EVENT_ARRAY_TYPE& m) { return time(m) <= t; });
    const auto next = std::find_if(after, marks.end(), matches);
    const EVENT_ARRAY_TYPE* candidate = nullptr;
    // Walks back from there to the last matching mark at or before t.
    for (auto it = after; it != marks.begin();) {
        --it;
        if (matches(*it)) {
            candidate = &*it;
            break;
        }
    }
    const EVENT_ARRAY_TYPE* answer = candidate;
    if (next != marks.end()) {
        // For example, with a candidate at 1.0 and the next mark at 2.0, t = 1.5 keeps the
        // candidate and t = 1.6 takes the next; with no candidate the next always wins.
        if (candidate == nullptr || t > (time(*candidate) + time(*next)) / 2.0)
            answer = &*next;
    }
    // With no matching mark, the default result gives record index -1.
    if (answer == nullptr)
        return {};
    return {answer->recordIndex, time(*answer)};
}

std::optional<TimeRange> ZoomWindow(const EventTrace& trace, int32_t n, double t) {
    const int64_t count =
        std::min<int64_t>(trace.recordCount(), static_cast<int64_t>(trace.records().size()));
    if (count < 2)
        return std::nullopt;
    const auto first =
        static_cast<int64_t>(trace.records().FirstAtOrAfter(t, static_cast<std::size_t>(count)));
    // With n = 100 and 1000 records: first 500 gives records 450 to 550; first 10 is raised to
    // 100, giving 0 to 100; first 990 is clamped to 999, giving 899 to 999.
    int64_t at = first + n / 2;
    at = std::max<int64_t>(at, n);
    at = std::clamp<int64_t>(at, 0, count - 1);
    const int64_t from = std::clamp<int64_t>(at - n, 0, count - 1);
    return TimeRange{trace.records().time(static_cast<std::size_t>(from)),
                     trace.records().time(static_cast<std::size_t>(at))};
}

}  // namespace kvo
