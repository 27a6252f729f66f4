// Timeline lines: building from records, run times and shares, and the
// queries of the displays.

#include "viewer/capture/line_model.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "capture_temp_dir.h"
#include "in_memory_capture.h"
#include "viewer/capture/event_trace.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// Tests for the timeline lines that BuildLines derives from a capture's event records: one line
// per task, LSR, ISR and the stack, each holding marks that point back at record indexes, plus run
// time and share. The fixture's Build fills an EventTrace from a hand-made record list and a
// HandleTable from fake handle and task tables, then builds the lines; the helpers Line and
// Indexes read the result. Free-standing tests cover the queries the displays call (line
// visibility, nearest mark, zoom window) on traces made directly, and a parameterised test loads a
// simulated capture for each release and checks every mark against its record.
constexpr uint32_t kTaskA = 0x1000;
constexpr uint32_t kTaskB = 0x2000;
constexpr uint32_t kLsr = 0x3000;
constexpr uint32_t kIsr = 0x4000;

// Only type, time, handle and p1 are set; the other fields keep EventRecord's defaults.
EventRecord Rec(uint16_t type, double time, uint32_t handle = 0, uint32_t p1 = 0) {
    EventRecord r;
    r.type = type;
    r.time = time;
    r.handle = handle;
    r.p1 = p1;
    return r;
}

class LineModelTest : public ::testing::Test {
  protected:
    // names is bound to the trace's live config, so trace must be built first, which the member
    // order below ensures. A non-zero event buffer size is set because the share stays 0 without
    // one.
    LineModelTest() : trace(notifier), names(trace.LiveConfig()) {
        capture.config.SetConfigWord(KernelConfigRecord::kCfEventBufferSize, 1000);
    }

    void Build(std::vector<EventRecord> records) {
        // The capacity matches the record count, so the capture is exactly full.
        capture.recordCapacity = static_cast<uint32_t>(records.size());
        trace.AdoptCapture(capture);
        trace.AdoptRecords(test::Store(records));
        CaptureTables tables;
        for (const auto& [handle, name] : handleNames) {
            tables.handlePairs.push_back({handle, 0});
            // The value-initialised array leaves every byte after the copied name zero.
            CaptureTables::HandleName raw{};
            name.copy(raw.data(), name.size());
            tables.handleNames.push_back(raw);
        }
        // Entry 0 is left empty; task handles go little-endian into entries 1..n, while the count
        // says n.
        tables.taskRecords.resize(taskHandles.size() + 1);
        for (std::size_t i = 0; i < taskHandles.size(); ++i)
            StoreLe32(tables.taskRecords[i + 1].data(), taskHandles[i]);
        tables.taskRecordCount = static_cast<uint32_t>(taskHandles.size());
        names.LoadFromCapture(tables);
        // Lines from a previous Build are dropped first, so a test may call Build several times.
        trace.DropLines();
        BuildLines(trace, names);
    }

    // The line of a handle, skipping the stack line.
    const EVENT_LIST_TYPE* Line(uint32_t handle) const {
        for (const EVENT_LIST_TYPE& line : trace.lines()) {
            if (line.handle == handle)
                return &line;
        }
        return nullptr;
    }

    // The line must not be null; indexes come back in mark order.
    static std::vector<int> Indexes(const EVENT_LIST_TYPE* line) {
        std::vector<int> out;
        for (const EVENT_ARRAY_TYPE& m : line->marks)
            out.push_back(m.recordIndex);
        return out;
    }

    RecordingNotifier notifier;
    CaptureFile capture = test::WholeCapture(0x520);
    EventTrace trace;
    HandleTable names;
    std::vector<std::pair<uint32_t, std::string>> handleNames = {{kTaskA, "TaskA"},
                                                                 {kTaskB, "TaskB"},
                                                                 {kLsr, "Lsr1"}};
    std::vector<uint32_t> taskHandles;
};

TEST_F(LineModelTest, TaskRunsBetweenSwitches) {
    // A runs 0 to 1 and B runs 1 to 3, so A's run time is 1.0 and its share is 1.0 of the 3.0
    // span, 33.3 percent.
    Build({Rec(kEventTaskSwitch, 0.0, kTaskA), Rec(kEventTaskSwitch, 1.0, kTaskB),
           Rec(kEventTaskSwitch, 3.0, kTaskA)});
    ASSERT_EQ(trace.lines().size(), 3u);  // stack, A, B
    EXPECT_EQ(trace.lines()[0].lineKind, kLineStack);
    EXPECT_EQ(trace.lines()[0].name, "System Stack");
    EXPECT_EQ(trace.lines()[0].handle, kStackLineHandle);
    EXPECT_EQ(trace.lineCount(), 3);

    const EVENT_LIST_TYPE* a = Line(kTaskA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->name, "TaskA");
    EXPECT_EQ(a->lineKind, kLineTask);
    ASSERT_EQ(a->marks.size(), 3u);
    EXPECT_EQ(a->marks[0].markKind, kEventTaskSwitch);
    EXPECT_EQ(a->marks[1].markKind, kMarkRunEnd);
    // A run-end mark points at the switch record that ended the run, here record 1.
    EXPECT_EQ(a->marks[1].recordIndex, 1);
    EXPECT_FLOAT_EQ(a->runTime, 1.0f);
    EXPECT_FLOAT_EQ(a->share, 100.0f / 3.0f);

    const EVENT_LIST_TYPE* b = Line(kTaskB);
    EXPECT_EQ(Indexes(b), (std::vector<int>{1, 2}));
    EXPECT_FLOAT_EQ(b->runTime, 2.0f);
}

TEST_F(LineModelTest, LsrAndIsrTimeComesOffTheTaskRun) {
    Build({Rec(kEventTaskSwitch, 0.0, kTaskA), Rec(kEventLsrEnter, 1.0, kTaskA, kLsr),
           Rec(kEventSsrEntry, 1.1, kTaskA), Rec(kEventLsrExit, 1.5, 0, kLsr),
           Rec(kEventIsrEnter, 2.0, 0, kIsr), Rec(kEventSsrEntry, 2.1, kTaskA),
           Rec(kEventIsrExit, 2.25, 0, kIsr), Rec(kEventSsrExit, 2.5, kTaskA),
           Rec(kEventTaskSwitch, 3.0, kTaskB)});
    // A's run of 3.0 loses the LSR's 0.5 (1.0 to 1.5) and the ISR's 0.25 (2.0 to 2.25), leaving
    // 2.25.
    const EVENT_LIST_TYPE* a = Line(kTaskA);
    const EVENT_LIST_TYPE* lsr = Line(kLsr);
    const EVENT_LIST_TYPE* isr = Line(kIsr);
    ASSERT_TRUE(a && lsr && isr);
    EXPECT_FLOAT_EQ(a->runTime, 2.25f);
    EXPECT_FLOAT_EQ(lsr->runTime, 0.5f);
    EXPECT_FLOAT_EQ(isr->runTime, 0.25f);
    EXPECT_EQ(lsr->name, "Lsr1");
    EXPECT_EQ(lsr->lineKind, kLineLsr);
    // A line with no handle name is named by its handle as eight hex digits.
    EXPECT_EQ(isr->name, "0x00004000");  // unnamed
    EXPECT_EQ(isr->lineKind, kLineIsr);
    // The call inside the LSR and the one inside the ISR go to their lines.
    EXPECT_EQ(Indexes(lsr), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Indexes(isr), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(Indexes(a), (std::vector<int>{0, 7, 8}));
}

TEST_F(LineModelTest, UnmatchedExitsAreIgnored) {
    // Exits with no matching enter leave no line, and the autostop and empty records add no mark
    // to A, so A runs unbroken from 0 to 1.
    Build({Rec(kEventTaskSwitch, 0.0, kTaskA), Rec(kEventIsrExit, 0.5, 0, kIsr),
           Rec(kEventLsrExit, 0.6, 0, kLsr), Rec(kEventTaskAutostop, 0.7, kTaskA),
           Rec(kEventEmpty, 0.8), Rec(kEventTaskSwitch, 1.0, kTaskB)});
    EXPECT_EQ(Line(kIsr), nullptr);
    EXPECT_EQ(Line(kLsr), nullptr);
    EXPECT_EQ(Indexes(Line(kTaskA)), (std::vector<int>{0, 5}));
    EXPECT_FLOAT_EQ(Line(kTaskA)->runTime, 1.0f);
}

TEST_F(LineModelTest, IsrNestingStopsAt19) {
    // ISR k enters at record k, so the handle kIsr + k has the same number as its record index.
    std::vector<EventRecord> records = {Rec(kEventTaskSwitch, 0.0, kTaskA)};
    for (uint32_t k = 1; k <= 20; ++k)
        records.push_back(Rec(kEventIsrEnter, k * 0.01, 0, kIsr + k));
    records.push_back(Rec(kEventSsrEntry, 0.5, kTaskA));  // 21: on the 20th ISR
    records.push_back(Rec(kEventIsrExit, 0.6, 0, kIsr + 20));
    records.push_back(Rec(kEventSsrEntry, 0.7, kTaskA));  // 23: depth 18
    Build(records);
    // The test expects a depth cap of 19: the 20th enter takes the top place, so its exit falls
    // back to ISR 18, and ISR 19 never gets its later call.
    EXPECT_EQ(Indexes(Line(kIsr + 20)), (std::vector<int>{20, 21, 22}));
    EXPECT_EQ(Indexes(Line(kIsr + 18)), (std::vector<int>{18, 23}));
    EXPECT_EQ(Indexes(Line(kIsr + 19)), (std::vector<int>{19}));
}

TEST_F(LineModelTest, TasksThatNeverRanGetEmptyLines) {
    // Both tasks are in the task table, but only A has records.
    taskHandles = {kTaskA, kTaskB};
    Build({Rec(kEventTaskSwitch, 0.0, kTaskA), Rec(kEventSsrEntry, 1.0, kTaskA)});
    EXPECT_EQ(Line(kTaskA)->lineKind, kLineTask);
    const EVENT_LIST_TYPE* b = Line(kTaskB);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->lineKind, kLineIdleTask);
    EXPECT_EQ(b->name, "TaskB");
    EXPECT_TRUE(b->marks.empty());
    // The line for the task that never ran is appended after the lines made from records.
    EXPECT_EQ(trace.lines().back().handle, kTaskB);
}

TEST_F(LineModelTest, StackLineByKernel) {
    struct Case {
        uint32_t kernel;
        uint32_t top, end;
        const char* name;  // null: no stack line
    };
    const Case cases[] = {
        {0x401, 0, 0, "System Stack"},
        {0x400, 0x100, 0x200, "Main Stack"},
        {0x400, 0x200, 0x100, nullptr},
        {0x400, 0, 0x200, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kernel);
        capture.kernelVersion = c.kernel;
        capture.config.SetSymbolAddress(KernelConfigRecord::kSystemStackTop, c.top);
        capture.config.SetSymbolAddress(KernelConfigRecord::kSystemStackEnd, c.end);
        Build({Rec(kEventTaskSwitch, 0.0, kTaskA)});
        if (c.name) {
            ASSERT_FALSE(trace.lines().empty());
            EXPECT_EQ(trace.lines()[0].name, c.name);
            EXPECT_EQ(trace.lines()[0].lineKind, kLineStack);
        } else {
            EXPECT_EQ(Line(kStackLineHandle), nullptr);
        }
    }
}

TEST_F(LineModelTest, CurrentTaskRunsFromTheStartWithoutSwitches) {
    // No switch record exists, so the task named by the config's current-task value is taken as
    // running from the start.
    capture.config.SetSymbolValue(KernelConfigRecord::kCurrentTask, kTaskB);
    Build({Rec(kEventSsrEntry, 1.0, kTaskB), Rec(kEventSsrExit, 2.0, kTaskB)});
    const EVENT_LIST_TYPE* b = Line(kTaskB);
    ASSERT_NE(b, nullptr);
    // The two calls add no mark, so B holds only the made-up switch.
    ASSERT_EQ(b->marks.size(), 1u);  // the calls had no line to go to
    const int32_t spare = b->marks[0].recordIndex;
    // The made-up switch is stored past the two real records, at index 2 + 6, just 1e-7 before the
    // first record, while recordCount and LastRecordIndex still count only the real records.
    EXPECT_EQ(spare, 2 + 6);
    EXPECT_DOUBLE_EQ(MarkTime(trace.records(), b->marks[0]), 1.0 - 1e-7);
    ASSERT_GT(trace.records().size(), static_cast<std::size_t>(spare));
    EXPECT_EQ(trace.records()[spare].type, kEventTaskSwitch);
    EXPECT_EQ(trace.records()[spare].handle, kTaskB);
    EXPECT_EQ(trace.recordCount(), 2);
    EXPECT_EQ(LastRecordIndex(trace), 1);

    // Under this kernel no switch is made up, so the call finds no running task and B gets no
    // line.
    capture.kernelVersion = 0x410;  // too old for the made-up switch
    Build({Rec(kEventSsrEntry, 1.0, kTaskB)});
    EXPECT_EQ(Line(kTaskB), nullptr);
}

TEST_F(LineModelTest, ShareNeedsAnEventBufferAndASpan) {
    // With no event buffer size the share is 0; the second build gives a zero span (both records
    // at 1.0), which also gives 0.
    capture.config.SetConfigWord(KernelConfigRecord::kCfEventBufferSize, 0);
    Build({Rec(kEventTaskSwitch, 0.0, kTaskA), Rec(kEventTaskSwitch, 1.0, kTaskB)});
    EXPECT_FLOAT_EQ(Line(kTaskA)->share, 0.0f);
    capture.config.SetConfigWord(KernelConfigRecord::kCfEventBufferSize, 1);
    Build({Rec(kEventTaskSwitch, 1.0, kTaskA), Rec(kEventTaskSwitch, 1.0, kTaskB)});
    EXPECT_FLOAT_EQ(Line(kTaskA)->share, 0.0f);
}

TEST_F(LineModelTest, BuildsOncePerCaptureAndClears) {
    Build({Rec(kEventTaskSwitch, 0.0, kTaskA)});
    EXPECT_TRUE(trace.flags().timelineBuilt);
    const std::size_t built = trace.lines().size();
    // With timelineBuilt set, a second call keeps the lines, yet lineCount reads 0.
    BuildLines(trace, names);  // flag set: nothing happens but the count
    EXPECT_EQ(trace.lines().size(), built);
    EXPECT_EQ(trace.lineCount(), 0);
    // ClearLines empties the lines and clears the flag, so the next BuildLines builds again.
    ClearLines(trace);
    EXPECT_TRUE(trace.lines().empty());
    EXPECT_FALSE(trace.flags().timelineBuilt);
}

TEST_F(LineModelTest, LinesFromTheCaptureTables) {
    capture.tables.handlePairs.push_back({kTaskA, 0});
    capture.tables.handleNames.push_back({'F', 'i', 'l', 'e', 'T', 'a', 's', 'k'});
    trace.AdoptCapture(capture);
    trace.AdoptRecords({Rec(kEventTaskSwitch, 0.0, kTaskA)});
    // With no HandleTable passed, names come from the handle tables stored in the capture itself.
    BuildLines(trace);
    EXPECT_EQ(Line(kTaskA)->name, "FileTask");
}

TEST_F(LineModelTest, FindOrCreateNamesByRecordKind) {
    Build({Rec(kEventUserEvent, 0.0, kTaskA, kLsr), Rec(kEventSsrEntry, 0.1, kTaskB, kLsr)});
    trace.DropLines();
    // The name comes from record 0, a user event, so its p1 handle is used; for the call in record
    // 1 the record's own handle is used. The return value is the line's position.
    EXPECT_EQ(FindOrCreateLine(trace, names, 0x77, 0, kLineTask), 0);
    EXPECT_EQ(trace.lines()[0].name, "Lsr1");  // p1 of a user event
    EXPECT_EQ(FindOrCreateLine(trace, names, 0x78, 1, kLineTask), 1);
    EXPECT_EQ(trace.lines()[1].name, "TaskB");                          // handle of a call
    // An existing line is found by handle alone, whatever kind is asked for.
    EXPECT_EQ(FindOrCreateLine(trace, names, 0x77, 1, kLineIsr), 0);    // any kind matches
    // Record 99 does not exist, so the new line falls back to the hex name of the handle.
    EXPECT_EQ(FindOrCreateLine(trace, names, 0x79, 99, kLineTask), 2);  // no such record
    EXPECT_EQ(trace.lines()[2].name, "0x00000079");
}

TEST_F(LineModelTest, LineQueries) {
    Build({Rec(kEventTaskSwitch, 0.0, kTaskA), Rec(kEventLsrEnter, 0.1, 0, kLsr),
           Rec(kEventLsrExit, 0.2, 0, kLsr), Rec(kEventIsrEnter, 0.3, 0, kIsr)});
    EVENT_LIST_TYPE odd;
    odd.lineKind = 5;
    trace.AppendLine(odd);
    // stack, task, LSR, ISR, odd kind
    struct Case {
        bool tasks, lsrs, isrs;
        std::vector<int> expected;
    };
    // Values are 1 or 0 by the kind flags, 2 for the odd kind at position 4 and 255 past the end;
    // the stack line at 0 is 1 whatever the flags.
    const Case cases[] = {{true, true, true, {1, 1, 1, 1, 2, 255}},
                          {false, false, false, {1, 0, 0, 0, 2, 255}},
                          {false, true, false, {1, 0, 1, 0, 2, 255}}};
    for (const Case& c : cases) {
        std::vector<int> got;
        for (int32_t p = 0; p < 6; ++p)
            got.push_back(LineVisible(trace, p, c.tasks, c.lsrs, c.isrs));
        EXPECT_EQ(got, c.expected);
    }
    // A negative position is treated like one past the end.
    EXPECT_EQ(LineVisible(trace, -1, true, true, true), 255);

    EVENT_LIST_TYPE copy;
    // GetLine copies the line at a position and returns false when there is none, as SetLineKey
    // does.
    EXPECT_TRUE(GetLine(trace, 1, copy));
    EXPECT_EQ(copy.handle, kTaskA);
    EXPECT_FALSE(GetLine(trace, 6, copy));
    EXPECT_TRUE(SetLineKey(trace, 2, 7));
    EXPECT_FALSE(SetLineKey(trace, 9, 7));
    ASSERT_NE(FindLineByKey(trace, 7), nullptr);
    EXPECT_EQ(FindLineByKey(trace, 7)->handle, kLsr);
    EXPECT_EQ(FindLineByKey(trace, 8), nullptr);
}

// A line whose marks stand for records 10, 11, ... of `trace`, at their times.
EVENT_LIST_TYPE MarksAt(EventTrace& trace, std::vector<std::pair<double, int16_t>> marks) {
    EVENT_LIST_TYPE line;
    RecordStore records;
    records.resize(10);
    for (const auto& [t, kind] : marks) {
        EventRecord record;
        record.time = t;
        records.push_back(record);
        line.marks.push_back({static_cast<int32_t>(records.size() - 1), kind});
    }
    trace.AdoptRecords(std::move(records));
    return line;
}

TEST(NearestMarkTest, PicksTheNearerSideOfTheMidpoint) {
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    const EVENT_LIST_TYPE line = MarksAt(trace, {{1.0, 1}, {2.0, 4}});
    struct Case {
        double t;
        int filter;
        int32_t index;
    };
    const Case cases[] = {
        {1.5, kAnyMark, 10}, {1.5000001, kAnyMark, 11},
        {0.2, kAnyMark, 10}, {1.0, kAnyMark, 10},
        {9.0, kAnyMark, 11}, {1.9, 1, 10},
        {0.5, 4, 11},        {1.2, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(NearestMark(trace, line, c.t, c.filter).recordIndex, c.index);
    }
    // The returned mark carries its record's time, 2.0.
    EXPECT_DOUBLE_EQ(NearestMark(trace, line, 1.8, kAnyMark).time, 2.0);
    EXPECT_EQ(NearestMark(trace, EVENT_LIST_TYPE{}, 1.0, kAnyMark).recordIndex, -1);
}

TEST(NearestMarkTest, FilterSkipsMarksOnBothSides) {
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    const EVENT_LIST_TYPE line = MarksAt(trace, {{1.0, 4}, {1.4, 1}, {1.6, 2}, {3.0, 4}});
    // With filter 4 the nearest kind-4 marks around 1.5 are at 1.0 and 3.0, so 1.0 wins; at 2.1
    // the one at 3.0 is 0.9 away against 1.1.
    EXPECT_EQ(NearestMark(trace, line, 1.5, 4).recordIndex, 10);
    EXPECT_EQ(NearestMark(trace, line, 2.1, 4).recordIndex, 13);
    // Unfiltered, 1.5 lies between 1.4 and 1.6 and the earlier mark wins the tie.
    EXPECT_EQ(NearestMark(trace, line, 1.5, kAnyMark).recordIndex, 11);
}

TEST(ZoomWindowTest, RangeAroundATime) {
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    RecordStore records;
    for (int i = 0; i < 10; ++i)
        records.push_back(Rec(kEventTaskSwitch, i * 1.0));
    trace.AdoptRecords(std::move(records));
    struct Case {
        int32_t n;
        double t;
        double from, to;
    };
    const Case cases[] = {
        {4, 0.0, 0.0, 4.0},   // around the first record
        {4, 5.0, 3.0, 7.0},   // 5 + 2
        {4, 4.5, 3.0, 7.0},   // first record at or after 4.5 is 5
        {4, 99.0, 5.0, 9.0},  // past the end
        {20, 5.0, 0.0, 9.0},  // more than the capture
        {0, 5.0, 5.0, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const auto range = ZoomWindow(trace, c.n, c.t);
        ASSERT_TRUE(range.has_value());
        EXPECT_DOUBLE_EQ(range->from, c.from);
        EXPECT_DOUBLE_EQ(range->to, c.to);
    }
    trace.AdoptRecords({Rec(kEventTaskSwitch, 0.0)});
    // One record cannot span a window, so no range is returned.
    EXPECT_FALSE(ZoomWindow(trace, 4, 0.0).has_value());
}

// Marks keep no time of their own: on every simulated release each mark's
// record must be the one it stands for (a run's end is its switch), and the
// times read through the records must run in order along every line.
class LineModelCaptureTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(LineModelCaptureTest, MarksReadTheirTimesFromTheirRecords) {
    testing::CaptureTempDir dir;
    // A capture of the given release is simulated into the temporary directory; an empty path
    // means the simulation failed.
    const std::string path = dir.Simulate(GetParam(), 20000);
    ASSERT_FALSE(path.empty());
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    ASSERT_TRUE(Loaded(trace.ReadDataFile(path)));
    std::size_t marks = 0;
    for (const EVENT_LIST_TYPE& line : trace.lines()) {
        double previous = -1e300;
        for (const EVENT_ARRAY_TYPE& mark : line.marks) {
            ASSERT_GE(mark.recordIndex, 0) << line.name;
            ASSERT_LT(static_cast<std::size_t>(mark.recordIndex), trace.records().size());
            // A run-end mark stands for the task switch that ended the run; every other mark's
            // kind must equal its record's type.
            const uint16_t kind = mark.markKind == kMarkRunEnd
                                      ? uint16_t{kEventTaskSwitch}
                                      : static_cast<uint16_t>(mark.markKind);
            EXPECT_EQ(trace.records().type(static_cast<std::size_t>(mark.recordIndex)), kind)
                << line.name;
            const double t = MarkTime(trace.records(), mark);
            // Times read through the records must never go back along a line.
            EXPECT_GE(t, previous) << line.name << " mark of record " << mark.recordIndex;
            previous = t;
            ++marks;
        }
    }
    // The total is checked so that a capture yielding few marks cannot pass by having almost
    // nothing to check.
    EXPECT_GT(marks, 10000u);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel,
                         LineModelCaptureTest,
                         ::testing::ValuesIn(testing::kSimulatedReleases),
                         [](const auto& info) {
                             // Each instance is named by its release rather than by its index.
                             return testing::SimulatedReleaseName(info.param);
                         });

}  // namespace
}  // namespace kvo
