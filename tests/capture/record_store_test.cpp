// The compact record store gives back every record exactly as it was put in,
// across its blocks and after replacing, shrinking and growing; and a capture
// read for the windows holds the very records the decoder produces.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "capture_temp_dir.h"
#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/record_store.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

constexpr uint32_t kU = kUnusedParameter;

EventRecord Rec(uint16_t type, double time, std::vector<uint32_t> p, uint32_t length = 4) {
    EventRecord r;
    r.type = type;
    r.time = time;
    r.stamp = static_cast<uint32_t>(time * 1000);
    r.handle = 0x1000 + type;
    r.ssrId = static_cast<uint16_t>(0x2000 + type);
    r.length = length;
    uint32_t* params[] = {&r.p1, &r.p2, &r.p3, &r.p4, &r.p5, &r.p6, &r.p7};
    for (std::size_t k = 0; k < p.size() && k < 7; ++k)
        *params[k] = p[k];
    return r;
}

// Parameter patterns a store must tell apart: unused, zero and real values
// in every position, a length too long for the record's own field.
std::vector<EventRecord> Patterns() {
    return {
        Rec(kEventTaskSwitch, 0.1, {0x30, kU, kU, kU, kU, kU, 0}),
        Rec(kEventEmpty, 0.2, {}, 0),
        Rec(kEventSsrEntry, 0.3, {1, 2, 3, 4, 5, 6, 7}, 11),
        Rec(kEventSsrExit, 0.4, {kU, 0, kU, 0, kU, 0, kU}),
        Rec(kEventUserEvent, 0.5, {0, 0, 0, 0, 0, 0, 0xFFFFFFFF}),
        Rec(kEventError, 0.6, {kU, kU, kU, kU, kU, kU, 9}, 300),
        Rec(kEventIsrExit, -0.0, {kU, kU, kU, kU, kU, kU, kU}, 0xFFFFFFFF),
        Rec(0xBEEF, 1e300, {0xcdcdcdcc, 0xcdcdcdce, 1, 0, kU, 2, 3}, 255),
    };
}

// Enough records for several blocks, their side-table words varying.
std::vector<EventRecord> Many(std::size_t count) {
    const std::vector<EventRecord> patterns = Patterns();
    std::vector<EventRecord> out;
    for (std::size_t i = 0; i < count; ++i) {
        EventRecord r = patterns[(i * 7 + i / 3) % patterns.size()];
        r.time = static_cast<double>(i) * 1e-6;
        r.stamp = static_cast<uint32_t>(i);
        out.push_back(r);
    }
    return out;
}

void ExpectHolds(const RecordStore& store, const std::vector<EventRecord>& expected) {
    ASSERT_EQ(store.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(store[i], expected[i]) << "record " << i;
        ASSERT_EQ(store.time(i), expected[i].time) << i;
        ASSERT_EQ(store.type(i), expected[i].type) << i;
        ASSERT_EQ(store.handle(i), expected[i].handle) << i;
        ASSERT_EQ(store.p1(i), expected[i].p1) << i;
    }
    std::size_t i = 0;
    for (const EventRecord& r : store)
        ASSERT_EQ(r, expected[i++]);
    EXPECT_EQ(i, expected.size());
}

TEST(RecordStoreTest, GivesBackEveryRecordExactly) {
    const std::vector<EventRecord> patterns = Patterns();
    RecordStore store;
    store = patterns;
    ExpectHolds(store, patterns);
    EXPECT_EQ(store.front(), patterns.front());
    EXPECT_EQ(store.back(), patterns.back());

    const std::vector<EventRecord> many = Many(40000);
    store.clear();
    EXPECT_TRUE(store.empty());
    store.Append(many);
    ExpectHolds(store, many);
    const RecordStore copy = store;
    EXPECT_TRUE(copy == store);
    // Records without parameters cost the fixed part alone.
    RecordStore plain;
    plain.resize(3 * 16384);
    EXPECT_LT(plain.MemoryBytes(), 3u * 16384 * 25);
    EXPECT_FALSE(plain == store);
}

TEST(RecordStoreTest, ReplacingAndResizingKeepTheOtherRecords) {
    std::vector<EventRecord> expected = Many(20000);
    RecordStore store;
    store = expected;
    const std::vector<EventRecord> patterns = Patterns();
    // Same, more and fewer side-table words; in the first block, at a group
    // edge, in the last (partly filled) block and as the very last record.
    const std::size_t at[] = {5, 63, 64, 16383, 16384, 17000, 19999};
    for (std::size_t n = 0; n < std::size(at); ++n) {
        for (const EventRecord& p : patterns) {
            EventRecord r = p;
            r.time = 7.0 + static_cast<double>(n);
            store.Set(at[n], r);
            expected[at[n]] = r;
        }
    }
    store.SetTime(10, -1.5);
    expected[10].time = -1.5;
    ExpectHolds(store, expected);

    for (const std::size_t size : {16390u, 16384u, 100u, 0u}) {
        store.resize(size);
        expected.resize(size);
        ExpectHolds(store, expected);
    }
    store.resize(3);
    store.push_back(patterns[2]);
    expected.resize(3);
    expected.push_back(patterns[2]);
    ExpectHolds(store, expected);
}

TEST(RecordStoreTest, FirstAtOrAfterSearchesTheCountedRecords) {
    RecordStore store = {Rec(1, 0.1, {}), Rec(1, 0.2, {}), Rec(1, 0.2, {}), Rec(1, 0.4, {})};
    struct Case {
        double t;
        std::size_t count;
        std::size_t expected;
    };
    const Case cases[] = {{0.0, 4, 0}, {0.1, 4, 0}, {0.15, 4, 1}, {0.2, 4, 1},
                          {0.3, 4, 3}, {0.5, 4, 4}, {0.5, 2, 2},  {0.3, 9, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(store.FirstAtOrAfter(c.t, c.count), c.expected) << c.t << " " << c.count;
}

// Reading a capture fills the store from the decoder's blocks: the records
// equal the decoder's own array, for every kernel release the simulator writes
// (old format, fine and coarse clocks).
class RecordStoreCaptureTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RecordStoreCaptureTest, AReadCaptureHoldsTheDecodedRecords) {
    testing::CaptureTempDir dir;
    const std::string path = dir.Simulate(GetParam(), 40000);
    ASSERT_FALSE(path.empty());
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    ASSERT_TRUE(Loaded(trace.ReadDataFile(path)));

    const DecodeSettings settings = DecodeSettings::FromCapture(
        trace.config(), trace.kernelVersion(), trace.tracelensVersion(), trace.fileRecordCount());
    const DecodedEvents decoded = DecodeEventBuffer(settings, trace.RawBuffer(), nullptr);
    ASSERT_GT(decoded.records.size(), 30000u);
    ExpectHolds(trace.records(), decoded.records);
    EXPECT_EQ(trace.recordCount(), static_cast<int32_t>(decoded.records.size()));
}

INSTANTIATE_TEST_SUITE_P(EveryKernel,
                         RecordStoreCaptureTest,
                         ::testing::ValuesIn(testing::kSimulatedReleases),
                         [](const auto& info) {
                             return testing::SimulatedReleaseName(info.param);
                         });

}  // namespace
}  // namespace kvo
