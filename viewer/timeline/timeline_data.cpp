/*
 * Answers the timelines window's questions about the capture by reading the EventTrace it refers
 * to. It bounds record and line indices, decides which lines get rows under the filters and
 * numbers them through the trace's line keys. It also finds the mark nearest a time and reorders
 * the line list. Row keys written by AssignRows are what FindLineByKey later searches, so rows
 * must be assigned again after filters or order change.
 */
#include "viewer/timeline/timeline_data.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "viewer/capture/line_model.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The unsigned char cast keeps std::tolower defined for bytes above 127.
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

}  // namespace

int32_t TimelineData::EventCount() const {
    const auto held = static_cast<int64_t>(trace_.records().size());
    // A recorded count beyond the records actually held, or below zero, is cut to the held range.
    return static_cast<int32_t>(std::clamp<int64_t>(trace_.recordCount(), 0, held));
}

std::optional<EventRecord> TimelineData::Record(int64_t index) const {
    if (!Held(index))
        return std::nullopt;
    return trace_.records()[static_cast<std::size_t>(index)];
}

double TimelineData::MinInterval() const {
    return std::max(trace_.minInterval(), 1e-8);
}

const EVENT_LIST_TYPE* TimelineData::Line(int32_t index) const {
    if (index < 0 || index >= LineCount())
        return nullptr;
    return &trace_.lines()[static_cast<std::size_t>(index)];
}

int TimelineData::LineVisible(int32_t index, const LineFilters& filters) const {
    const EVENT_LIST_TYPE* line = Line(index);
    if (line == nullptr)
        return -1;
    switch (line->lineKind) {
        case kLineTask:
        case kLineIdleTask:
            return filters.showTasks ? 1 : 0;
        case kLineStack:
            return 1;
        case kLineLsr:
            return filters.showLsrs ? 1 : 0;
        case kLineIsr:
            return filters.showIsrs ? 1 : 0;
        default:
            return 2;
    }
}

bool TimelineData::LineDrawn(int32_t index, const LineFilters& filters) const {
    // Only a 1 counts, so lines of unknown kind (2) never get a row; Line cannot be null here
    // because LineVisible returned 1.
    return LineVisible(index, filters) == 1 && !IsNullTask(Line(index)->name);
}

const EVENT_LIST_TYPE* TimelineData::FindLineByKey(int32_t key) const {
    return Line(FindLineIndexByKey(key));
}

int32_t TimelineData::FindLineIndexByKey(int32_t key) const {
    // Key 0 marks lines without a row, so non-positive keys never match; otherwise the first line
    // with that key wins.
    if (key <= 0)
        return -1;
    for (int32_t i = 0; i < LineCount(); ++i) {
        if (trace_.lines()[static_cast<std::size_t>(i)].key == key)
            return i;
    }
    return -1;
}

int32_t TimelineData::AssignRows(const LineFilters& filters) const {
    int32_t k = 1;
    for (int32_t i = 0; i < LineCount(); ++i) {
        if (i < kMaxDrawnLines && LineDrawn(i, filters))
            trace_.SetLineKey(i, k++);
        else
            trace_.SetLineKey(i, 0);
    }
    return k - 1;
}

NearestResult TimelineData::NearestMark(const EVENT_LIST_TYPE& line,
                                        double t,
                                        int kind,
                                        double window) const {
    const auto& marks = line.marks;
    const auto time = [this](const EVENT_ARRAY_TYPE& m) { return RecordTime(m.recordIndex); };
    // First mark after t; marks are in time order.
    const auto after = std::partition_point(
        marks.begin(), marks.end(), [&](const EVENT_ARRAY_TYPE& m) { return time(m) <= t; });
    const bool limited = window >= 0.0;
    const auto matches = [kind](const EVENT_ARRAY_TYPE& m) {
        return kind == kAnyMarkKind || m.markKind == kind;
    };

    const EVENT_ARRAY_TYPE* candidate = nullptr;
    // Walks back from the last mark at or before t; times only fall from here, so the first mark
    // out of the window ends the search.
    for (auto it = after; it != marks.begin();) {
        --it;
        if (limited && t - time(*it) > window)
            break;
        if (matches(*it)) {
            candidate = &*it;
            break;
        }
    }
    const EVENT_ARRAY_TYPE* next = nullptr;
    // Same search forwards from the first mark strictly after t.
    for (auto it = after; it != marks.end(); ++it) {
        if (limited && time(*it) - t > window)
            break;
        if (matches(*it)) {
            next = &*it;
            break;
        }
    }
    const EVENT_ARRAY_TYPE* answer = candidate;
    if (next != nullptr) {
        // A tie at the midpoint keeps the earlier mark: marks at 1.0 and 3.0 give the earlier one
        // for t = 2.0 and the later one for t = 2.1.
        if (candidate == nullptr || t > (time(*candidate) + time(*next)) / 2.0)
            answer = next;
    }
    if (answer == nullptr)
        return {};
    return NearestResult{answer->recordIndex, time(*answer)};
}

int32_t TimelineData::FirstRecordAtOrAfter(double t) const {
    return static_cast<int32_t>(
        trace_.records().FirstAtOrAfter(t, static_cast<std::size_t>(EventCount())));
}

bool TimelineData::ZoomWindow(int32_t n, double t, double& start, double& end) const {
    if (n < 0)
        return false;
    // start and end are written only when a range was found.
    const std::optional<TimeRange> range = kvo::ZoomWindow(trace_, n, t);
    if (!range)
        return false;
    start = range->from;
    end = range->to;
    return true;
}

std::string TimelineData::LineLabel(const EVENT_LIST_TYPE& line) {
    // The name is padded or cut to 18 characters; the handle is printed as 8 zero-padded hex
    // digits.
    return StrFormat("%-18.18s   %8.8x", line.name.c_str(), line.handle);
}

bool TimelineData::IsNullTask(std::string_view name) {
    return StartsWithNoCase(name, "kvo_Nulltask");
}

bool TimelineData::IsSystemStack(std::string_view name) {
    return StartsWithNoCase(name, "System Stack");
}

void TimelineData::MoveBefore(int32_t from, int32_t target) const {
    const int32_t count = LineCount();
    if (from < 0 || from >= count || target < 0 || target >= count || from == target)
        return;
    // Moving down the list, target's index drops by one once from leaves its place, hence target -
    // 1: from 1, target 4 lands at index 3.
    trace_.MoveLine(from, from < target ? target - 1 : target);  // ends just before target
}

void TimelineData::MoveToEnd(int32_t from) const {
    const int32_t count = LineCount();
    // Also a no-op for the last line itself and for lists of fewer than two lines.
    if (from < 0 || from >= count - 1)
        return;
    trace_.MoveLine(from, count - 1);
}

}  // namespace kvo
