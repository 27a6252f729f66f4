// The run tables of one line: which lines get them, what each run records,
// and the searches over run ends against a plain count.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "viewer/capture/event_record.h"
#include "viewer/timeline/paint_summary.h"

namespace kvo {
namespace {

// Marks with a record each (record index = position), timed by it.
struct Marks {
    // Each mark's recordIndex is its own position, so marks[i] and records[i] always describe the
    // same event; only the record's time is set.
    std::vector<EVENT_ARRAY_TYPE> marks;
    RecordStore records;

    // The mark index is read before the push, so it equals the index of the record just appended.
    // Kind is the mark's type: in the cases below 1/2, 6/7 and 8/9 open and close runs.
    void Add(int16_t kind, double time) {
        EventRecord record;
        record.time = time;
        records.push_back(record);
        marks.push_back({static_cast<int32_t>(marks.size()), kind});
    }
    // Without gapIn the summary is built from an empty GapTest; the tests that do not look at gaps
    // rely on this default.
    void BuildInto(PaintSummary& summary, const PaintSummary::GapTest& gapIn = {}) const {
        summary.Build(marks, records, gapIn);
    }
};

// Marks from (kind, time) pairs.
Marks MakeMarks(std::initializer_list<std::pair<int16_t, double>> list) {
    // Pairs are added in the written order, so record indices follow the list even where times go
    // back, as in "time going back".
    Marks marks;
    for (const auto& [kind, time] : list)
        marks.Add(kind, time);
    return marks;
}

// A summary is only built when every mark lies in a run of one kind pair, starts and ends
// alternate, and times never fall or turn NaN. Marks after the last start ("open run at the end")
// are allowed, but a mark before the first run or between runs leaves it empty.
TEST(PaintSummary, OnlyLinesWhoseRunsOpenAndCloseInTurn) {
    const double nan = std::nan("");
    const struct {
        const char* name;
        Marks marks;
        int64_t runs;  // 0: empty
    } cases[] = {
        {"task runs", MakeMarks({{1, 1.0}, {2, 2.0}, {1, 3.0}, {2, 4.0}}), 2},
        {"open run at the end", MakeMarks({{6, 1.0}, {7, 2.0}, {6, 3.0}, {10, 3.5}}), 1},
        {"inner marks", MakeMarks({{8, 1.0}, {11, 1.5}, {9, 2.0}}), 1},
        {"no marks", {}, 0},
        {"only an open run", MakeMarks({{1, 1.0}, {3, 2.0}}), 0},
        {"mark before the first run", MakeMarks({{11, 0.5}, {1, 1.0}, {2, 2.0}}), 0},
        {"mark between runs", MakeMarks({{1, 1.0}, {2, 2.0}, {11, 2.5}, {1, 3.0}, {2, 4.0}}), 0},
        {"two kinds of runs", MakeMarks({{1, 1.0}, {2, 2.0}, {6, 3.0}, {7, 4.0}}), 0},
        {"wrong end", MakeMarks({{1, 1.0}, {7, 2.0}}), 0},
        {"start inside a run", MakeMarks({{1, 1.0}, {1, 1.5}, {2, 2.0}}), 0},
        {"time going back", MakeMarks({{1, 1.0}, {2, 0.5}}), 0},
        {"time not a number", MakeMarks({{1, 1.0}, {2, nan}}), 0},
    };
    // A fresh summary for each case, so nothing from an earlier build can hide an empty result;
    // RunCount and Empty must agree.
    for (const auto& c : cases) {
        PaintSummary summary;
        c.marks.BuildInto(summary);
        EXPECT_EQ(summary.RunCount(), c.runs) << c.name;
        EXPECT_EQ(summary.Empty(), c.runs == 0) << c.name;
    }
}

TEST(PaintSummary, RunsKeepStartsEndsErrorsAndGaps) {
    // Runs: [0, 2] error inside, [3, 4], [5, 7] gaps listed, [8, 10] error
    // inside, then an open run at mark 11.
    const Marks marks = MakeMarks({{1, 1.0},
                                   {11, 1.2},
                                   {2, 1.5},
                                   {1, 2.0},
                                   {2, 2.5},
                                   {1, 3.0},
                                   {3, 3.1},
                                   {2, 3.5},
                                   {1, 4.0},
                                   {12, 4.2},
                                   {2, 4.5},
                                   {1, 5.0}});
    std::vector<std::pair<int64_t, int64_t>> asked;
    PaintSummary summary;
    // The callback gets each closed run's start and end mark indices; the open run at mark 11 is
    // never asked. Run 5..7 gets two spans, pushed out of time order.
    marks.BuildInto(summary, [&](int64_t e0, int64_t e, std::vector<PaintSummary::GapSpan>& spans) {
        asked.emplace_back(e0, e);
        if (e0 == 5) {
            spans.push_back({3.4, 3.5, -1});
            spans.push_back({3.1, 3.2, 6});
        }
        return e0 != 8;  // the last run's gaps cannot be listed
    });
    // Four closed runs: the open run is not counted.
    ASSERT_EQ(summary.RunCount(), 4);
    EXPECT_EQ(asked, (std::vector<std::pair<int64_t, int64_t>>{{0, 2}, {3, 4}, {5, 7}, {8, 10}}));
    EXPECT_EQ(summary.StartKind(), 1);
    // StartMark takes one index past the closed runs: StartMark(4) is 11, the open run's start.
    const int64_t starts[] = {0, 3, 5, 8, 11};
    for (int64_t r = 0; r <= 4; ++r)
        EXPECT_EQ(summary.StartMark(r), starts[r]) << r;
    // Run 2 spans marks 5 to 7, at times 3.0 and 3.5.
    EXPECT_DOUBLE_EQ(summary.StartTime(2), 3.0);
    EXPECT_DOUBLE_EQ(summary.EndTime(2), 3.5);
    const bool errors[] = {true, false, false, true};
    // Run 2 has a gap from its listed spans; run 3 counts as having one because its gaps could not
    // be listed; runs 0 and 1 listed none.
    const bool gaps[] = {false, false, true, true};
    const bool listed[] = {true, true, true, false};
    for (int64_t r = 0; r < 4; ++r) {
        EXPECT_EQ(summary.HasError(r), errors[r]) << r;
        EXPECT_EQ(summary.HasGap(r), gaps[r]) << r;
        EXPECT_EQ(summary.GapsListed(r), listed[r]) << r;
    }
    ASSERT_EQ(summary.GapsEnd(2) - summary.GapsBegin(2), 2);
    // Spans are kept in the order the callback pushed them, not sorted by time, and a record of -1
    // is kept as given.
    EXPECT_EQ(summary.GapsBegin(2)[0].record, -1);
    EXPECT_EQ(summary.GapsBegin(2)[1].record, 6);
    EXPECT_EQ(summary.GapsBegin(3), summary.GapsEnd(3));
    // Errors in runs [a, b).
    EXPECT_TRUE(summary.AnyErrorIn(0, 1));
    // AnyErrorIn is half-open: (1, 3) covers runs 1 and 2, neither with an error; (1, 4) adds run
    // 3; (2, 2) covers nothing.
    EXPECT_FALSE(summary.AnyErrorIn(1, 3));
    EXPECT_TRUE(summary.AnyErrorIn(1, 4));
    EXPECT_FALSE(summary.AnyErrorIn(2, 2));
    EXPECT_TRUE(summary.AnyErrorIn(0, 4));
    EXPECT_GT(summary.MemoryBytes(), 0u);
}

TEST(PaintSummary, SearchesOverRunEndsMatchACount) {
    // Many runs with repeated end times, so that the coarse levels matter.
    for (const int runs : {1, 7, 8, 9, 64, 65, 600, 5000}) {
        std::mt19937 rng(static_cast<uint32_t>(runs));
        std::uniform_int_distribution<int> pick(0, 3);
        Marks marks;
        double t = 0.0;
        for (int r = 0; r < runs; ++r) {
            marks.Add(6, t);
            // Steps are 0, 0.25, 0.5 or 0.75, so runs can have zero length and can end where the
            // next one starts, which repeats end times.
            t += 0.25 * pick(rng);
            marks.Add(7, t);
            t += 0.25 * pick(rng);
        }
        PaintSummary summary;
        marks.BuildInto(summary);
        ASSERT_EQ(summary.RunCount(), runs);
        std::vector<double> limits;
        // Steps across the whole range, landing on end times now and then.
        for (int k = 0; k <= 400; ++k)
            limits.push_back(-0.5 + (t + 1.0) * k / 400.0);
        // Strict less-than: a run ending exactly on the limit is not counted, so limits that land
        // on end times check that boundary.
        const auto count = [&](double limit) {
            int64_t expected = 0;
            for (int64_t r = 0; r < runs; ++r)
                expected += summary.EndTime(r) < limit ? 1 : 0;
            return expected;
        };
        // All limits, a few of them (the search starts on a coarser level),
        // and limits out of order.
        std::vector<double> few;
        // Every 37th limit: 11 of the 401.
        for (std::size_t k = 0; k < limits.size(); k += 37)
            few.push_back(limits[k]);
        std::vector<double> reversed(limits.rbegin(), limits.rend());
        for (const auto* list : {&limits, &few, &reversed}) {
            std::vector<int64_t> counts;
            // counts gets one entry per limit, in the list's own order, even when the limits fall.
            summary.EndsBeforeEach(*list, counts);
            ASSERT_EQ(counts.size(), list->size());
            for (std::size_t k = 0; k < list->size(); ++k)
                EXPECT_EQ(counts[k], count((*list)[k])) << runs << " runs, limit " << (*list)[k];
        }
        for (const double limit : limits)
            EXPECT_EQ(summary.EndsBefore(limit), count(limit)) << runs << " runs";
        // Run lookup by start mark from hints before, at and after it.
        for (int64_t r = 0; r < runs; r += 1 + runs / 50) {
            // Hints of 0, r, r + 1 and runs (past the last run) test lookups from below, at, just
            // after and beyond the answer.
            for (const int64_t start : {int64_t{0}, r, r + 1, int64_t{runs}}) {
                int64_t hint = start;
                // Each run has two marks, so run r starts at mark 2r; the hint is moved to the run
                // found.
                EXPECT_EQ(summary.RunStartingAt(2 * r, hint), r) << runs << " " << start;
                EXPECT_EQ(hint, r);
                hint = start;
                EXPECT_EQ(summary.RunStartingAt(2 * r + 1, hint), -1);  // an end mark
            }
        }
    }
}

}  // namespace
}  // namespace kvo
