// Captures written by the simulator load without a message in every kernel
// layout and decode to exactly the records they hold, with figures that
// agree with each other.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "capture/capture_temp_dir.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/service_table.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo::sim {
namespace {

// Reads a whole file as raw bytes for byte-for-byte comparison. A missing file gives an empty
// vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

class GenCapture : public ::testing::Test {
  protected:
    // Writes and loads the capture of `options`; the trace is in `trace`.
    void Load(const GenOptions& options) {
        // Every test writes to the same gen.kvo in its own temporary directory. The ASSERTs stop
        // only Load itself, as gtest fatal assertions do in a helper, so callers carry on after a
        // failure.
        path = dir.File("gen.kvo");
        result = GenerateCapture(options, path);
        ASSERT_TRUE(result.ok) << result.error;
        ASSERT_EQ(Loaded(trace.ReadDataFile(path)) ? 1 : 0, 1);
    }

    testing::CaptureTempDir dir;
    // Collects anything the trace reports, so tests can require that no message was raised. It is
    // declared before trace, which takes a reference to it, so it is constructed first.
    RecordingNotifier notifier;
    EventTrace trace{notifier};
    GenResult result;
    std::string path;
};

struct Layout {
    uint32_t kernel;
    uint32_t clockMode;
    bool downCounting;
    bool wrap;
    bool idleGaps;
    bool bigEndian;
    // A value of 0 keeps the generator's derived timer period. Nonzero values give short periods
    // that make the stamps wrap.
    uint32_t timerPeriod = 0;  // 0: the default
};

class EveryLayout : public GenCapture, public ::testing::WithParamInterface<Layout> {};

TEST_P(EveryLayout, LoadsSilentlyAndDecodesEveryRecord) {
    const Layout& l = GetParam();
    GenOptions o;
    o.kernelVersion = l.kernel;
    o.records = 6000;
    // Seeding with the kernel number gives each layout its own repeatable record stream.
    o.seed = l.kernel;
    o.clockMode = l.clockMode;
    o.downCounting = l.downCounting;
    o.wrap = l.wrap;
    o.idleGaps = l.idleGaps;
    o.bigEndianTarget = l.bigEndian;
    o.timerPeriod = l.timerPeriod;
    Load(o);

    EXPECT_TRUE(notifier.messages.empty()) << notifier.messages.front();
    EXPECT_EQ(result.records, 6000u);
    // fileRecordCount and recordCount both equal 6000 only when the decoder dropped nothing from
    // what the file declares.
    EXPECT_EQ(trace.fileRecordCount(), 6000u);
    ASSERT_EQ(trace.recordCount(), 6000);
    EXPECT_EQ(trace.internalError(), 0u);

    // Times in order, the first record a task switch (the ring was cut there).
    EXPECT_EQ(trace.records()[0].type, 1);
    for (int32_t i = 1; i < trace.recordCount(); ++i)
        ASSERT_LE(trace.records()[i - 1].time, trace.records()[i].time) << "record " << i;
    // With idle gaps and any clock mode but 3, no two neighbouring records may lie more than 0.1 s
    // apart. The 1e-9 margin absorbs floating-point rounding.
    if (l.idleGaps && l.clockMode != 3) {
        double widest = 0;
        for (int32_t i = 1; i < trace.recordCount(); ++i)
            widest = std::max(widest, trace.records()[i].time - trace.records()[i - 1].time);
        EXPECT_LE(widest, 0.1 + 1e-9);
    }

    // Every handle an event names is in the handle table, and so is every line.
    std::set<uint32_t> named;
    for (const HandlePair& pair : trace.tables().handlePairs)
        named.insert(pair.handle);
    for (int32_t i = 0; i < trace.recordCount(); ++i) {
        const EventRecord& r = trace.records()[i];
        if (r.type == 1 || r.type == 3) {
            ASSERT_TRUE(named.count(r.handle)) << "record " << i;
        }
        if (r.type >= 6 && r.type <= 9) {
            ASSERT_TRUE(named.count(r.p1)) << "record " << i;
        }
    }
    for (const EVENT_LIST_TYPE& line : trace.lines()) {
        if (line.lineKind != 11) {
            EXPECT_TRUE(named.count(line.handle)) << line.name;
        }
    }
}

// Kernel layouts from 4.0 to 5.2, and every clock and ring variant on some;
// the short timer periods wrap the stamps many times within the capture.
INSTANTIATE_TEST_SUITE_P(Sim,
                         EveryLayout,
                         ::testing::Values(Layout{0x400, 1, false, false, false, false},
                                           Layout{0x401, 3, false, false, false, false},
                                           Layout{0x40F, 2, true, true, false, false},
                                           Layout{0x410, 1, false, false, false, false, 20000},
                                           Layout{0x41F, 2, true, true, false, true, 16000},
                                           Layout{0x420, 3, false, true, false, false},
                                           Layout{0x430, 1, false, false, true, false},
                                           Layout{0x431, 1, true, false, false, false},
                                           Layout{0x440, 2, false, true, false, false},
                                           Layout{0x441, 3, true, false, true, false},
                                           Layout{0x500, 1, false, true, false, true, 100000},
                                           Layout{0x510, 2, false, false, false, false},
                                           Layout{0x51F, 1, true, true, true, false},
                                           Layout{0x520, 1, false, false, false, false},
                                           Layout{0x520, 2, true, true, true, true, 50000},
                                           Layout{0x520, 3, true, true, false, false}));

// Counts returns, which are types 5 and 18, and those with p1 == 0x40, which this test counts as
// suspended. Past the first nine records, no return may carry ServiceCount(0x520) - 1, the id the
// test treats as an unpaired return. The lower bounds of 1000 returns and 10 suspended ones show
// both are common in 20000 records.
TEST_F(GenCapture, ServiceReturnsFindTheirCalls) {
    GenOptions o;
    o.records = 20000;
    Load(o);
    const uint16_t unpaired = static_cast<uint16_t>(ServiceCount(0x520) - 1);
    int returns = 0;
    int suspended = 0;
    for (int32_t i = 0; i < trace.recordCount(); ++i) {
        const EventRecord& r = trace.records()[i];
        if (r.type == 5 || r.type == 18) {
            ++returns;
            suspended += r.p1 == 0x40 ? 1 : 0;
            // Only a return right at the start can have lost its call to the cut.
            if (i > 8) {
                ASSERT_NE(r.ssrId, unpaired) << "record " << i;
            }
        }
    }
    EXPECT_GT(returns, 1000);
    EXPECT_GT(suspended, 10);
}

TEST_F(GenCapture, HoldsEveryKindOfEvent) {
    GenOptions o;
    o.records = 20000;
    Load(o);
    std::set<int> kinds;
    std::set<uint32_t> userValueCounts;
    int depth = 0;
    int deepest = 0;
    for (int32_t i = 0; i < trace.recordCount(); ++i) {
        const EventRecord& r = trace.records()[i];
        kinds.insert(r.type);
        if (r.type == 13)
            userValueCounts.insert(r.length - 4);
        // Type 8 raises the nesting depth and type 9 lowers it, so a peak of 2 shows one entry
        // happened while another was still open.
        depth += r.type == 8 ? 1 : r.type == 9 ? -1 : 0;
        deepest = std::max(deepest, depth);
    }
    for (int kind : {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18})
        EXPECT_TRUE(kinds.count(kind)) << "kind " << kind;
    EXPECT_EQ(userValueCounts.size(), 7u);  // 0 to 6 values
    EXPECT_GE(deepest, 2);                  // an ISR entered while another was inside
}

// Parameters of every value kind a kernel generation's services log.
TEST_F(GenCapture, CallsServicesWithEveryParameterKind) {
    // For each kernel, every service call (type 4) is looked up in that kernel's service table.
    // The kinds of its parameters 1 to 6 are collected, and each listed kind must appear at least
    // once. Each case loads into a fresh EventTrace that shares the fixture's notifier.
    struct Case {
        uint32_t kernel;
        std::set<uint8_t> kinds;
    };
    const Case cases[] = {{0x520, {1, 2, 3, 6, 8, 9}}, {0x430, {4, 5}}};
    for (const Case& c : cases) {
        GenOptions o;
        o.kernelVersion = c.kernel;
        o.records = 20000;
        EventTrace t(notifier);
        ASSERT_TRUE(GenerateCapture(o, dir.File("kinds.kvo")).ok);
        ASSERT_TRUE(Loaded(t.ReadDataFile(dir.File("kinds.kvo"))));
        std::set<uint8_t> seen;
        for (int32_t i = 0; i < t.recordCount(); ++i) {
            if (t.records()[i].type != 4)
                continue;
            const ServiceMatch m = LookupService(c.kernel, t.records()[i].ssrId);
            ASSERT_TRUE(m.found) << std::hex << t.records()[i].ssrId;
            for (int p = 1; p <= 6; ++p)
                seen.insert(ParameterKind(c.kernel, m.row, p));
        }
        for (uint8_t kind : c.kinds)
            EXPECT_TRUE(seen.count(kind))
                << "kernel " << std::hex << c.kernel << " kind " << int(kind);
    }
}

TEST_F(GenCapture, PrintRingWrapsAndLosesOldEntries) {
    // The demo preset with a big-endian target, so ring words are read with LoadBe32.
    GenOptions o = DemoOptions();
    o.bigEndianTarget = true;
    Load(o);
    ASSERT_TRUE(trace.flags().printRingPresent);
    int kept = 0;
    int lost = 0;
    bool keptAfterLost = false;
    // A print record (type 14) holds an offset into the print ring in p2 and a check word in p3.
    // The entry is still in the ring when the word at that offset equals p3. All lost entries must
    // come before the first kept one, since the ring overwrites oldest entries first. More than
    // five of each shows the ring really wrapped.
    for (int32_t i = 0; i < trace.recordCount(); ++i) {
        const EventRecord& r = trace.records()[i];
        if (r.type != 14)
            continue;
        ASSERT_LT(r.p2 + 4, trace.printRingSize() + 4);
        const uint32_t check = LoadBe32(trace.printRing().data() + r.p2);
        if (check == r.p3) {
            ++kept;
            keptAfterLost = keptAfterLost || lost > 0;
        } else {
            ASSERT_EQ(kept, 0) << "an entry was lost after a newer one was kept";
            ++lost;
        }
    }
    EXPECT_GT(kept, 5);
    EXPECT_GT(lost, 5);
}

TEST_F(GenCapture, TablesAgreeWithTheRun) {
    GenOptions o = DemoOptions();
    Load(o);
    const uint32_t tasks = trace.config().NumTasks();
    // The configuration counts one task more than o.tasks, and task 1 is named kvo_Nulltask. Task
    // records are numbered from 1 while handle pairs and names are numbered from 0, which is why i
    // - 1 is used.
    EXPECT_EQ(tasks, o.tasks + 1);
    // Tasks lead the handle table in task-record order, named alike.
    for (uint32_t i = 1; i <= tasks; ++i) {
        EXPECT_EQ(trace.tables().TaskAddressAt(i), trace.tables().handlePairs[i - 1].handle);
        EXPECT_EQ(trace.tables().TaskNameAt(i), trace.tables().NameAt(i - 1));
        const uint8_t* rec = trace.tables().taskRecords[i].data();
        // Each task record holds a nonzero word at byte 64 that must not exceed the word at byte
        // 68. The words at 76 and 72 must differ by exactly the value at 68.
        const uint32_t hwm = LoadLe32(rec + 64), size = LoadLe32(rec + 68);
        EXPECT_GT(hwm, 0u);
        EXPECT_LE(hwm, size);
        EXPECT_EQ(LoadLe32(rec + 76) - LoadLe32(rec + 72), size);
    }
    EXPECT_EQ(trace.tables().TaskNameAt(1), "kvo_Nulltask");

    // Profile frames: the columns of each frame add up to the frame.
    ASSERT_TRUE(trace.profile().ready);
    ASSERT_GE(trace.profile().frameCount, 1u);
    // Columns 1 onward of each frame must add up to countsPerFrame. Column 0 must be a whole
    // multiple of frameLength.
    for (uint32_t f = 0; f < trace.profile().frameCount; ++f) {
        uint64_t sum = 0;
        for (uint32_t c = 1; c < trace.profile().columns; ++c)
            sum += trace.profile().Counter(static_cast<int32_t>(f), c);
        EXPECT_EQ(sum, trace.profile().countsPerFrame) << "frame " << f;
        EXPECT_EQ(trace.profile().Counter(static_cast<int32_t>(f), 0) % trace.profile().frameLength,
                  0u);
    }
    // Run times of all lines cover the span between the first and last task
    // switch (the run in progress at the end is not closed by any switch).
    double total = 0;
    for (const EVENT_LIST_TYPE& line : trace.lines())
        total += line.runTime;
    double lastSwitch = 0;
    for (int32_t i = 0; i < trace.recordCount(); ++i) {
        if (trace.records()[i].type == 1)
            lastSwitch = trace.records()[i].time;
    }
    const double span = lastSwitch - trace.firstTime();
    EXPECT_GT(total, span * 0.97);
    EXPECT_LT(total, (trace.lastTime() - trace.firstTime()) * 1.01);
    // The events end at the kernel's elapsed time.
    const double elapsed =
        double(trace.config().ElapsedTime().value) / trace.config().TicksPerSecond();
    EXPECT_NEAR(trace.lastTime(), elapsed, 0.002);
}

// Uses the largest task, LSR and ISR counts. Every handle-table name must be nonempty and unique,
// and so must every handle.
TEST_F(GenCapture, LargestTargetHasDistinctShortNames) {
    GenOptions o;
    o.tasks = GenOptions::kMaxTasks;
    o.lsrs = GenOptions::kMaxLsrs;
    o.isrs = GenOptions::kMaxIsrs;
    o.records = 20000;
    Load(o);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(trace.recordCount(), 20000);
    std::set<std::string> names;
    std::set<uint32_t> handles;
    for (std::size_t i = 0; i < trace.tables().handlePairs.size(); ++i) {
        const std::string name = trace.tables().NameAt(i);
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_TRUE(handles.insert(trace.tables().handlePairs[i].handle).second) << name;
    }
    EXPECT_EQ(trace.config().NumTasks(), GenOptions::kMaxTasks + 1);
}

// Zero records must still load silently, leaving no records and no buffer bytes.
TEST_F(GenCapture, EmptyCaptureLoads) {
    GenOptions o;
    o.records = 0;
    Load(o);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(trace.recordCount(), 0);
    EXPECT_EQ(trace.bufferByteCount(), 0u);
}

// Generation is deterministic: equal options give identical files, and changing only the seed
// changes the bytes.
TEST_F(GenCapture, SameOptionsSameBytes) {
    GenOptions o;
    o.records = 3000;
    ASSERT_TRUE(GenerateCapture(o, dir.File("a.kvo")).ok);
    ASSERT_TRUE(GenerateCapture(o, dir.File("b.kvo")).ok);
    o.seed = 2;
    ASSERT_TRUE(GenerateCapture(o, dir.File("c.kvo")).ok);
    EXPECT_EQ(FileBytes(dir.File("a.kvo")), FileBytes(dir.File("b.kvo")));
    EXPECT_NE(FileBytes(dir.File("a.kvo")), FileBytes(dir.File("c.kvo")));
}

// The demo capture checked into the source tree must match a fresh generation from DemoOptions
// byte for byte. The failure message gives the command to regenerate it.
TEST_F(GenCapture, CheckedInDemoIsWhatGenWrites) {
    const std::string demo = KVO_SOURCE_DIR "/demo/DataDemo.kvo";
    ASSERT_TRUE(std::filesystem::exists(demo));
    ASSERT_TRUE(GenerateCapture(DemoOptions(), dir.File("demo.kvo")).ok);
    EXPECT_EQ(FileBytes(demo), FileBytes(dir.File("demo.kvo")))
        << "regenerate with: kvotool gen --demo -o demo/DataDemo.kvo";
}

TEST_F(GenCapture, DemoListingIsStable) {
    const std::string expected = KVO_SOURCE_DIR "/demo/DataDemo_events.txt";
    ASSERT_TRUE(std::filesystem::exists(expected));
    Load(DemoOptions());
    CaptureTextSources sources(trace);
    EventText text(trace, sources.handles(), sources.errors());
    // The listing, made with default EventSwitches, is compared with the checked-in text file in
    // full. The loop then checks that it contains each listed fragment.
    const std::string listing = EventListingText(trace, text, EventSwitches{});
    const std::vector<uint8_t> want = FileBytes(expected);
    EXPECT_EQ(listing, std::string(want.begin(), want.end()))
        << "regenerate with: kvotool events demo/DataDemo.kvo > demo/DataDemo_events.txt";
    // The demo shows what it is for: errors, prints (kept and lost) and user events.
    for (const char* part : {"   Err    ", "User   print", "User   user event", "Portal ",
                             "Entry has been lost", "LSR    enter", "ISR    enter",
                             "return=unknown (suspended)", "Task   <started>", "Task   autostop"}) {
        EXPECT_NE(listing.find(part), std::string::npos) << part;
    }
}

// A wrapped ring starts inside a record and holds an overrun area; the
// decoder skips both silently (checked above) and they are really there.
TEST_F(GenCapture, WrappedRingHasPartialRecordAndOverrun) {
    GenOptions o;
    o.records = 5000;
    o.wrap = true;
    Load(o);
    const auto raw = trace.RawBuffer();
    ASSERT_GE(raw.size(), 8u);
    // The upper 16 bits of the first raw word must not be 0x5555. The raw buffer, counted in
    // words, must also exceed the summed record lengths by more than 4 words.
    EXPECT_NE(LoadLe32(raw.data()) >> 16, 0x5555u);
    uint64_t recordWords = 0;
    for (int32_t i = 0; i < trace.recordCount(); ++i)
        recordWords += trace.records()[i].length;
    EXPECT_GT(raw.size() / 4, recordWords + 4);  // partial record and overrun words
}

TEST_F(GenCapture, UnwritablePathFailsWithoutAFile) {
    GenOptions o;
    // A missing parent directory makes generation fail with a nonempty error.
    const GenResult r = GenerateCapture(o, dir.File("missing/dir/x.kvo"));
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(GenCapture, RefusesAnythingButARegularFile) {
    GenOptions o;
    o.records = 10;
    // Both a directory and /dev/null are refused with "not a regular file". The last check
    // confirms /dev/null was left in place.
    for (const std::string& target : {dir.path(), std::string("/dev/null")}) {
        const GenResult r = GenerateCapture(o, target);
        EXPECT_FALSE(r.ok) << target;
        EXPECT_NE(r.error.find("not a regular file"), std::string::npos) << target;
    }
    EXPECT_TRUE(std::filesystem::exists("/dev/null"));
}

// At 1e9 ticks a second, 4.3 s is about 2^32 ticks. The warm-up of profile frames plus 200000
// records runs past that, so generation must fail, name --timer-period and leave no file behind.
TEST_F(GenCapture, TimerRangeOverrunFailsAndLeavesNoFile) {
    GenOptions o;
    o.records = 200000;
    o.frequency = 1000000000;  // a timer that never wraps runs out after 4.3 s
    o.timerPeriod = GenOptions::kNoWrap;
    o.profileFrames = 4;  // two seconds of warm-up before logging
    const GenResult r = GenerateCapture(o, dir.File("x.kvo"));
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("--timer-period"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.kvo")));
}

}  // namespace
}  // namespace kvo::sim
