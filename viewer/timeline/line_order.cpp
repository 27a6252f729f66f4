/*
 * Reorders the capture's lines in place for the sort commands. Three orderings give SelectionSort
 * a per-line value and a strict comparison: alphabetical key ascending, CPU share descending, and
 * stack high-water mark descending for task lines only. A line whose value never beats the
 * starting bound is never picked, so it keeps its relative place at the end. The time sort first
 * finds where to measure from in the records, then repeatedly picks the line with the earliest
 * mark after that point. SortLines picks one by command number.
 */
#include "viewer/timeline/line_order.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace kvo {
namespace {

// The selection sort all orderings share: at each position the line for
// which `better(candidate, best)` holds against every earlier choice.
template <typename Value, typename ValueFn, typename Better>
void SelectionSort(const TimelineData& data, Value start, ValueFn value, Better better) {
    const int32_t count = data.LineCount();
    // The last position needs no search; with one line or none the loop does not run.
    for (int32_t p = 0; p + 1 < count; ++p) {
        Value best = start;
        int32_t chosen = -1;
        for (int32_t j = p; j < count; ++j) {
            const EVENT_LIST_TYPE& line = *data.Line(j);
            std::optional<Value> v = value(line);
            // Strict comparison: among equal values the earliest line wins, and values not better
            // than start (share 0, stack 0, keys from "ZZZ" up) are never chosen.
            if (v && better(*v, best)) {
                best = *v;
                chosen = j;
            }
        }
        if (chosen > p)
            data.MoveBefore(chosen, p);
    }
}

}  // namespace

std::string AlphabeticalKey(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Below 65 ('A') covers digits, spaces and much punctuation; "1task" becomes "ZZZ1TASK", which
    // never sorts before the "ZZZ" bound.
    if (upper.empty() || static_cast<unsigned char>(upper[0]) < 65)
        return "ZZZ" + upper;
    return upper;
}

void SortAlphabetically(const TimelineData& data) {
    SelectionSort(
        data, std::string("ZZZ"),
        [](const EVENT_LIST_TYPE& line) {
            return std::optional<std::string>(AlphabeticalKey(line.name));
        },
        [](const std::string& a, const std::string& b) {
            return std::strcmp(a.c_str(), b.c_str()) < 0;
        });
}

void SortByCpuShare(const TimelineData& data) {
    SelectionSort(
        data, 0.0f, [](const EVENT_LIST_TYPE& line) { return std::optional<float>(line.share); },
        [](float a, float b) { return a > b; });
}

void SortByStackUsed(const TimelineData& data, StackUseSource& stackUsed) {
    SelectionSort(
        data, uint32_t{0},
        [&](const EVENT_LIST_TYPE& line) -> std::optional<uint32_t> {
            // Lines other than tasks and the idle task give no value and stay at the end.
            if (line.lineKind != kLineTask && line.lineKind != kLineIdleTask)
                return std::nullopt;
            return stackUsed.StackUsed(line);
        },
        [](uint32_t a, uint32_t b) { return a > b; });
}

void SortByTimeAfter(const TimelineData& data, double referenceTime) {
    if (!data.Trace().flags().timelineBuilt || data.LineCount() == 0)
        return;
    // A reference at or before 0 is moved just past 0.
    const double x = referenceTime <= 0.0 ? 1e-8 : referenceTime;
    double a = x;
    bool ignoreRunEnd = false;
    // The last record at or before x that tells what was running.
    for (int64_t i = static_cast<int64_t>(data.FirstRecordAtOrAfter(x)); i >= 0; --i) {
        const std::optional<EventRecord> r = data.Record(i);
        // The search starts at the first record at or after x; that record is skipped when it lies
        // later than x.
        if (!r || i >= data.EventCount() || r->time > x)
            continue;
        if (r->type == kEventTaskSwitch) {
            // After a task switch the first pick measures from the switch time and passes over
            // lines whose next mark there is a run end.
            a = r->time;
            ignoreRunEnd = true;
            break;
        }
        // Within the interrupt records the first pick measures from x itself.
        if (r->type >= kEventLsrEnter && r->type <= kEventIsrExit) {
            a = x;
            break;
        }
    }
    const int32_t count = data.LineCount();
    for (int32_t p = 0; p < count; ++p) {
        int32_t chosen = -1;
        double best = 0.0;
        for (int32_t j = p; j < count; ++j) {
            const auto& marks = data.Line(j)->marks;
            // Relies on each line's marks being ordered by record time; finds the first mark at or
            // after a.
            const auto it = std::partition_point(
                marks.begin(), marks.end(),
                [&](const EVENT_ARRAY_TYPE& m) { return data.RecordTime(m.recordIndex) < a; });
            if (it == marks.end())
                continue;
            if (ignoreRunEnd && it->markKind == kMarkRunEnd)
                continue;
            const double first = data.RecordTime(it->recordIndex);
            // Strict comparison: on equal times the earlier line keeps the place.
            if (chosen == -1 || first < best) {
                best = first;
                chosen = j;
            }
        }
        // No remaining line has a mark at or after a, so the rest keep their order.
        if (chosen == -1)
            break;
        data.MoveBefore(chosen, p);
        // Only the first pick uses the switch time; later picks all measure from x.
        a = x;
        ignoreRunEnd = false;
    }
}

void SortLines(const TimelineData& data,
               int32_t sortType,
               double referenceTime,
               StackUseSource& stackUsed) {
    switch (sortType) {
        case kSortAlphabetical:
            SortAlphabetically(data);
            break;
        case kSortStackUsed:
            SortByStackUsed(data, stackUsed);
            break;
        case kSortCpuShare:
            SortByCpuShare(data);
            break;
        case kSortTimeAfterReference:
            SortByTimeAfter(data, referenceTime);
            break;
        default:
            break;
    }
}

}  // namespace kvo
