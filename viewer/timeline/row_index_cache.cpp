#include "viewer/timeline/row_index_cache.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "viewer/timeline/row_renderer.h"
#include "viewer/timeline/run_marks.h"
#include "viewer/timeline/sorted_search.h"

namespace kvo {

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
        if (data.RecordType(j) == kEventTaskSwitch) {
            switches_.push_back(j);
            switchTimes_.push_back(data.RecordTime(j));
        }
    }
    return switches_;
}

const std::vector<double>& RowIndexCache::TaskSwitchTimes(const TimelineData& data) {
    TaskSwitches(data);
    return switchTimes_;
}

bool RowIndexCache::MarkTimesInOrder(const TimelineData& data, const EVENT_LIST_TYPE& line) {
    // Marks in record order over records in time order are in time order:
    // then no record needs reading (they lie far apart in a big capture).
    const auto byRecord = [](const EVENT_ARRAY_TYPE& a, const EVENT_ARRAY_TYPE& b) {
        return a.recordIndex < b.recordIndex;
    };
    if (RecordsInOrder(data) && std::is_sorted(line.marks.begin(), line.marks.end(), byRecord))
        return true;
    double previous = -1e300;
    for (const EVENT_ARRAY_TYPE& mark : line.marks) {
        const double time = data.RecordTime(mark.recordIndex);
        if (time < previous)
            return false;
        previous = time;
    }
    return true;
}

const RowIndexCache::LineIndex& RowIndexCache::For(const TimelineData& data,
                                                   const EVENT_LIST_TYPE& line) {
    const auto found = lines_.find(line.marks.data());
    if (found != lines_.end())
        return found->second;
    LineIndex index;
    // Sized exactly first: the tables of a big capture's lines would
    // otherwise keep up to half again what they hold.
    std::size_t runCount = 0;
    std::size_t errorCount = 0;
    for (const EVENT_ARRAY_TYPE& mark : line.marks) {
        runCount += static_cast<std::size_t>(IsRunStart(mark.markKind) || IsRunEnd(mark.markKind));
        errorCount += static_cast<std::size_t>(IsErrorMark(mark.markKind));
    }
    index.runMarks.reserve(runCount);
    index.errorMarks.reserve(errorCount);
    bool simple = MarkTimesInOrder(data, line);
    int pairStart = -1;  // the start kind of this line's runs
    bool open = false;
    for (std::size_t m = 0; m < line.marks.size(); ++m) {
        const EVENT_ARRAY_TYPE& mark = line.marks[m];
        const int kind = mark.markKind;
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
    For(data, line);
    LineIndex& index = lines_.find(line.marks.data())->second;
    if (index.summaryBuilt)
        return index.summary;
    index.summaryBuilt = true;
    if (!index.simple)
        return index.summary;
    const std::vector<int32_t>& gaps = Gaps(data);
    const auto time = [&](int64_t j) { return data.RecordTime(j); };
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
    index.summary.Build(line.marks, data.Trace().records(), listGaps);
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
    const int64_t slots = static_cast<int64_t>(data.Trace().records().size());
    afterLsrExit_.assign(static_cast<std::size_t>(slots / 64 + 1), 0);
    recordsInOrder_ = true;
    for (int64_t j = 0; j < slots; ++j) {
        if (j > 0 && !(data.RecordTime(j - 1) <= data.RecordTime(j)))
            recordsInOrder_ = false;
        // Also for j + 1 == slots: the run still open at the end of the data
        // asks about the slot after the last.
        if (data.RecordType(j) == kEventLsrExit)
            afterLsrExit_[static_cast<std::size_t>((j + 1) / 64)] |= uint64_t{1} << ((j + 1) % 64);
        if (j + 1 >= slots)
            break;
        const int a = data.RecordType(j);
        if ((a == kEventIsrExit || a == kEventLsrExit) && data.RecordType(j + 1) == kEventLsrEnter)
            gaps_.push_back(static_cast<int32_t>(j));
    }
    // Grown one by one; the slack would stay for the whole capture.
    gaps_.shrink_to_fit();
    return gaps_;
}

}  // namespace kvo
