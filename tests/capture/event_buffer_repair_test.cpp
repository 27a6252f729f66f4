/*
 * Tests the stages that turn a raw event buffer into timed, paired records, both on their own and
 * chained inside DecodeEventBuffer and MassageEventTraceBuffer. WordBuffer and SlotBuffer build
 * little-endian buffers in the two raw layouts one record at a time. FineClock gives the baseline
 * settings that the decode tests adjust. WithStamps and WithTimes build bare records for the
 * single-stage tests. Random tests check the block-wise decoder against the stages run one after
 * another, and check PairReturnsWithCalls against a plain backward search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "in_memory_capture.h"
#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/decode_pairing.h"
#include "viewer/capture/event_buffer_repair.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/service_table.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// Null task handle used in scans and settings. A first service call from this task brings no
// made-up switch (see NullTaskFirst).
constexpr uint32_t kNullTask = 0x0F00;
constexpr uint32_t kTaskA = 0x1000;
constexpr uint32_t kTaskB = 0x2000;

// Builds an event buffer of the word format, little-endian.
class WordBuffer {
  public:
    // Appends one 32-bit word in little-endian order by growing the vector and storing into its
    // last four bytes.
    WordBuffer& Word(uint32_t w) {
        bytes_.resize(bytes_.size() + 4);
        StoreLe32(bytes_.data() + bytes_.size() - 4, w);
        return *this;
    }
    // Layout is header, stamp, task, flags. The header's low byte, 4, is the word count including
    // the header, as Call's header makes explicit.
    WordBuffer& Switch(uint32_t stamp, uint32_t task, uint32_t flags = 0x10) {
        return Word(0x55550A04).Word(stamp).Word(task).Word(flags);
    }
    WordBuffer& Call(uint32_t stamp,
                     uint32_t task,
                     uint16_t id,
                     std::vector<uint32_t> params = {},
                     uint8_t rawCode = 7) {
        // Header is 0x5555 in the top half, rawCode in bits 8 to 15, and the total word count 4 +
        // params in the low byte. For example, two parameters with rawCode 7 give 0x55550706. Word
        // order is header, task, id, parameters, and the stamp last.
        Word(0x55550000u | (rawCode << 8) | static_cast<uint32_t>(4 + params.size()));
        Word(task).Word(id);
        for (uint32_t p : params)
            Word(p);
        return Word(stamp);
    }
    WordBuffer& Return(uint32_t stamp, uint32_t task, uint32_t value = 0, uint8_t rawCode = 8) {
        // Five words: header, stamp, task, a zero word, and the return value.
        return Word(0x55550005u | (rawCode << 8)).Word(stamp).Word(task).Word(0).Word(value);
    }
    WordBuffer& PortalCall(uint32_t stamp, uint32_t task, uint16_t id) {
        // Same layout as Call, with rawCode 18. PortalReturn reuses Return with rawCode 19.
        return Call(stamp, task, id, {}, 18);
    }
    WordBuffer& PortalReturn(uint32_t stamp, uint32_t task) { return Return(stamp, task, 0, 19); }
    WordBuffer& IsrExit(uint32_t stamp, uint32_t isr) {
        return Word(0x55550403).Word(stamp).Word(isr);
    }
    WordBuffer& LsrEnter(uint32_t stamp, uint32_t task, uint32_t lsr) {
        // Here the stamp comes last, as in Call, unlike IsrExit and Autostop.
        return Word(0x55550504).Word(task).Word(lsr).Word(stamp);
    }
    WordBuffer& Autostop(uint32_t stamp, uint32_t task) {
        return Word(0x55550B03).Word(stamp).Word(task);
    }
    // Single bytes leave the buffer at a length that is not a multiple of four. The resync-failure
    // test uses this.
    WordBuffer& Byte(uint8_t b) {
        bytes_.push_back(b);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// Builds an event buffer of fixed 24-byte slots.
class SlotBuffer {
  public:
    // Slot layout: kind at offset 0, ssrId at 2, stamp at 4, handle at 8, p1 at 12, and zeros up
    // to byte 24.
    SlotBuffer& Slot(uint16_t kind,
                     uint32_t stamp,
                     uint32_t handle = 0,
                     uint16_t ssrId = 0,
                     uint32_t p1 = 0) {
        uint8_t slot[24] = {};
        StoreLe16(slot, kind);
        StoreLe16(slot + 2, ssrId);
        StoreLe32(slot + 4, stamp);
        StoreLe32(slot + 8, handle);
        StoreLe32(slot + 12, p1);
        bytes_.insert(bytes_.end(), slot, slot + 24);
        return *this;
    }
    // Counts whole 24-byte slots only.
    uint32_t Count() const { return static_cast<uint32_t>(bytes_.size() / 24); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// A fine clock at frequency 1000, so one tick is 1 ms. The period is the 32-bit maximum and the
// clock counts up. eventBufferSize 1 only marks a buffer as present; the NoEventBufferOnTheTarget
// test shows that 0 means none.
DecodeSettings FineClock(uint32_t recordCount = 100) {
    DecodeSettings s;
    s.kernelVersion = 0x520;
    s.recordCount = recordCount;
    s.eventBufferSize = 1;
    s.nullTask = kNullTask;
    s.clock.mode = 1;
    s.clock.frequency = 1000;
    s.clock.period = 0xFFFFFFFF;
    s.clock.countsDown = false;
    return s;
}

// Records with only type and stamp set; every other field keeps its default.
std::vector<EventRecord> WithStamps(std::vector<uint32_t> stamps,
                                    uint16_t kind = kEventTaskSwitch) {
    std::vector<EventRecord> records(stamps.size());
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        records[i].type = kind;
        records[i].stamp = stamps[i];
    }
    return records;
}

// Records with only time set, for the stages that work in seconds.
std::vector<EventRecord> WithTimes(std::vector<double> times) {
    std::vector<EventRecord> records(times.size());
    for (std::size_t i = 0; i < times.size(); ++i)
        records[i].time = times[i];
    return records;
}

std::vector<uint16_t> Types(const std::vector<EventRecord>& records) {
    std::vector<uint16_t> types;
    for (const EventRecord& r : records)
        types.push_back(r.type);
    return types;
}

// ---- Finding records in the word format ----

class WordScanTest : public ::testing::Test {
  protected:
    // The long-record test expects the version-mismatch message, so the warning is armed before
    // each test.
    void SetUp() override { ArmVersionMismatchWarning(); }
    ScanEnd Scan(const WordBuffer& buffer) {
        records.clear();
        // Records are cleared so each scan starts fresh. The notifier's messages are not cleared.
        return FindNewRecords(buffer.Bytes(), {kNullTask, 0}, records, &notifier);
    }
    std::vector<EventRecord> records;
    RecordingNotifier notifier;
};

TEST_F(WordScanTest, LeadingGarbageCostsOnlyItsWords) {
    WordBuffer b;
    // 0x12345678 is not a header. 0x55550A05 has the switch header's shape but claims five words.
    // The real switch after them must still be found at stamp 10, so each rejected word costs only
    // itself.
    b.Word(0x12345678).Word(0x55550A05).Switch(10, kTaskA).Autostop(11, kTaskA);
    EXPECT_EQ(Scan(b), ScanEnd::kEndOfBuffer);
    EXPECT_EQ(Types(records), (std::vector<uint16_t>{kEventTaskSwitch, kEventTaskAutostop}));
    EXPECT_EQ(records[0].stamp, 10u);
    EXPECT_EQ(records[0].handle, kTaskA);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(WordScanTest, DamagedStretchIsSkippedWordByWord) {
    WordBuffer b;
    // A zero word, a header-shaped word with length 0 and an all-ones word are skipped one at a
    // time, with no message.
    b.Switch(1, kTaskA).Word(0).Word(0x55551300).Word(0xFFFFFFFF).Autostop(2, kTaskA);
    EXPECT_EQ(Scan(b), ScanEnd::kEndOfBuffer);
    EXPECT_EQ(Types(records), (std::vector<uint16_t>{kEventTaskSwitch, kEventTaskAutostop}));
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(WordScanTest, GarbageUpToTheExactEndIsSilent) {
    WordBuffer b;
    // Two words that start no record and end exactly at the end of the buffer.
    b.Switch(1, kTaskA).Word(7).Word(8);
    EXPECT_EQ(Scan(b), ScanEnd::kEndOfBuffer);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(WordScanTest, SkippingPastTheEndReportsResyncAndKeepsRecords) {
    WordBuffer b;
    // The two trailing bytes are less than a word, so skipping word by word cannot stop exactly at
    // the end.
    b.Switch(1, kTaskA).Word(7).Byte(1).Byte(2);
    EXPECT_EQ(Scan(b), ScanEnd::kResyncFailed);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "EventTrace:MassageEventTraceBuffer:Could not resync after overrun area"}));
}

TEST_F(WordScanTest, NoHeaderAnywhere) {
    WordBuffer b;
    // Each header-shaped word claims more words than are left after it, so nothing can be decoded.
    b.Word(1).Word(0x55550D04).Word(0x55550A05).Byte(0x55);
    EXPECT_EQ(Scan(b), ScanEnd::kNoRecords);
    EXPECT_TRUE(records.empty());
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "EventTrace:MassageEventTraceBuffer:Could not find any records"}));
}

TEST_F(WordScanTest, RecordLongerThanElevenWordsEndsDecoding) {
    WordBuffer b;
    // Eight parameters make the call 4 + 8 = 12 words. Decoding stops there, so the switch at
    // stamp 3 is not reached.
    b.Switch(1, kTaskA).Call(2, kTaskA, 0x1025, std::vector<uint32_t>(8, 0)).Switch(3, kTaskB);
    EXPECT_EQ(Scan(b), ScanEnd::kLongRecord);
    EXPECT_EQ(records.size(), 1u);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "Version Mismatch: Tracelens.dll sent more event parameteres than RUD was expecting");
}

TEST_F(WordScanTest, RecordRunningPastTheEndEndsDecoding) {
    WordBuffer b;
    // The header promises four words, but only the header and one stamp word follow. Unlike a
    // failed resync, this ends without a message.
    b.Switch(1, kTaskA).Word(0x55550A04).Word(2);
    EXPECT_EQ(Scan(b), ScanEnd::kTruncated);
    EXPECT_EQ(records.size(), 1u);
    EXPECT_TRUE(notifier.messages.empty());
}

TEST_F(WordScanTest, LongestStoredCallKeepsSixParameters) {
    WordBuffer b;
    // Seven parameters make 4 + 7 = 11 words, the longest record accepted. length reports 11, and
    // p1 to p6 hold the first six parameters.
    b.Call(99, kTaskA, 0x6048, {1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(Scan(b), ScanEnd::kEndOfBuffer);
    // A made-up switch, then the call.
    ASSERT_EQ(records.size(), 2u);
    const EventRecord& call = records[1];
    EXPECT_EQ(call.length, 11u);
    EXPECT_EQ(call.p1, 1u);
    EXPECT_EQ(call.p6, 6u);
}

// One case: a name used as the generated test name, a buffer, and the record types expected after
// scanning.
struct MadeUpSwitchCase {
    const char* name;
    WordBuffer buffer;
    std::vector<uint16_t> types;
};

class MadeUpSwitchTest : public WordScanTest,
                         public ::testing::WithParamInterface<MadeUpSwitchCase> {};

// Expected per case: one made-up switch before task A's first call but none before task B's; an
// ISR exit first does not count; a first call by the null task prevents any made-up switch, even
// for a later call by task A; a real switch first means none is made up; a portal call does not
// count, so the switch goes before the later ordinary call.
TEST_P(MadeUpSwitchTest, OnlyBeforeTheFirstServiceEventOfARealTask) {
    Scan(GetParam().buffer);
    EXPECT_EQ(Types(records), GetParam().types);
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    MadeUpSwitchTest,
    ::testing::Values(
        MadeUpSwitchCase{"CallsOfATask",
                         WordBuffer().Call(5, kTaskA, 0x1025).Call(6, kTaskB, 0x1025),
                         {kEventTaskSwitch, kEventSsrEntry, kEventSsrEntry}},
        MadeUpSwitchCase{"ReturnFirst",
                         WordBuffer().IsrExit(4, 9).Return(5, kTaskA).Call(6, kTaskA, 0x1025),
                         {kEventIsrExit, kEventTaskSwitch, kEventSsrExit, kEventSsrEntry}},
        MadeUpSwitchCase{"NullTaskFirst",
                         WordBuffer().Call(5, kNullTask, 0x1025).Call(6, kTaskA, 0x1025),
                         {kEventSsrEntry, kEventSsrEntry}},
        MadeUpSwitchCase{"RealSwitchFirst",
                         WordBuffer().Switch(4, kTaskB).Call(5, kTaskA, 0x1025),
                         {kEventTaskSwitch, kEventSsrEntry}},
        MadeUpSwitchCase{"PortalCallsDoNotCount",
                         WordBuffer().PortalCall(4, kTaskA, 0x1100).Call(5, kTaskA, 0x1025),
                         {kEventPortalEntry, kEventTaskSwitch, kEventSsrEntry}}),
    [](const auto& info) { return std::string(info.param.name); });

// The made-up switch is four words long, copies the call's stamp 77 and task, carries 0x10 as its
// first parameter and leaves the second parameter unused.
TEST_F(WordScanTest, MadeUpSwitchCopiesStampAndTask) {
    Scan(WordBuffer().Call(77, kTaskB, 0x2049, {1, 2}));
    ASSERT_EQ(records.size(), 2u);
    const EventRecord& made = records[0];
    EXPECT_EQ(made.type, kEventTaskSwitch);
    EXPECT_EQ(made.length, 4u);
    EXPECT_EQ(made.stamp, 77u);
    EXPECT_EQ(made.handle, kTaskB);
    EXPECT_EQ(made.p1, 0x10u);
    EXPECT_EQ(made.p2, kUnusedParameter);
}

// ---- Finding records in fixed slots ----

TEST(SlotScanTest, LeadingEmptySlotsMoveToTheEnd) {
    SlotBuffer b;
    // Two empty slots come before two real ones. The scan returns the real records first, in
    // order, and then the two empty ones with stamp 0 and unused parameters.
    b.Slot(0, 0)
        .Slot(0, 0)
        .Slot(kEventTaskSwitch, 5, kTaskA)
        .Slot(kEventSsrEntry, 6, kTaskA, 0x1025);
    std::vector<EventRecord> records;
    EXPECT_EQ(FindOldRecords(b.Bytes(), b.Count(), records), 0u);
    EXPECT_EQ(Types(records), (std::vector<uint16_t>{kEventTaskSwitch, kEventSsrEntry, 0, 0}));
    EXPECT_EQ(records[1].ssrId, 0x1025);
    EXPECT_EQ(records[1].stamp, 6u);
    EXPECT_EQ(records[3].stamp, 0u);
    EXPECT_EQ(records[3].p4, kUnusedParameter);
}

TEST(SlotScanTest, StampedEmptySlotIsReported) {
    SlotBuffer b;
    // The leading empty slot has stamp 3. It still moves to the end, and the scan returns
    // kInternalErrorStampedEmptySlots.
    b.Slot(0, 3).Slot(kEventTaskSwitch, 5, kTaskA);
    std::vector<EventRecord> records;
    EXPECT_EQ(FindOldRecords(b.Bytes(), b.Count(), records), kInternalErrorStampedEmptySlots);
    EXPECT_EQ(Types(records), (std::vector<uint16_t>{kEventTaskSwitch, 0}));
}

TEST(SlotScanTest, AllEmptyKeepsTheLastSlotInPlace) {
    SlotBuffer b;
    // Every slot is empty. Three records remain, the first carries the last slot's stamp 9, and no
    // error is returned even though that slot is stamped.
    b.Slot(0, 0).Slot(0, 0).Slot(0, 9);
    std::vector<EventRecord> records;
    EXPECT_EQ(FindOldRecords(b.Bytes(), b.Count(), records), 0u);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].stamp, 9u);
}

TEST(SlotScanTest, CountNeverExceedsTheBuffer) {
    SlotBuffer b;
    b.Slot(kEventTaskSwitch, 1, kTaskA).Slot(kEventTaskSwitch, 2, kTaskB);
    std::vector<EventRecord> records;
    // A count of a million is capped at the two slots present. A count of 1 reads only the first
    // slot.
    FindOldRecords(b.Bytes(), 1000000, records);
    EXPECT_EQ(records.size(), 2u);
    records.clear();
    FindOldRecords(b.Bytes(), 1, records);
    EXPECT_EQ(records.size(), 1u);
}

// ---- Stamps to ticks ----

TEST(StampsToTicksTest, DownCountingTimerIsFlipped) {
    // With period 1000, stamp 250 flips to 1000 − 250 = 750. Coarse mode keeps the origin, so the
    // first record is not moved to zero.
    auto records = WithStamps({250, 2000});
    ClockSettings clock;
    clock.mode = 3;
    clock.countsDown = true;
    clock.period = 1000;
    StampsToTicks(records, clock);
    EXPECT_EQ(records[0].stamp, 750u);
    EXPECT_EQ(records[1].stamp, 0u);  // beyond the period
}

TEST(StampsToTicksTest, UnwrapsAtThePeriod) {
    // Fine mode rebases the first record to 0. Stamp 100 is below 900, so it counts as a wrap:
    // 1000 − 900 + 100 = 200. Stamp 300 follows at 400. time holds the same tick count until
    // TicksToSeconds runs.
    auto records = WithStamps({900, 100, 300});
    ClockSettings clock;
    clock.mode = 1;
    clock.period = 1000;
    StampsToTicks(records, clock);
    EXPECT_EQ(records[0].stamp, 0u);
    EXPECT_EQ(records[1].stamp, 200u);
    EXPECT_EQ(records[2].stamp, 400u);
    EXPECT_EQ(records[2].time, 400.0);
}

TEST(StampsToTicksTest, UnwrappedTicksBeyond32BitsStayExact) {
    std::vector<uint32_t> stamps;
    for (int i = 0; i < 10; ++i) {
        stamps.push_back(0x10000000);
        stamps.push_back(0xE0000000);
    }
    auto records = WithStamps(stamps);
    ClockSettings clock;
    clock.mode = 2;
    clock.period = 0xF0000000;
    StampsToTicks(records, clock);
    // Each pair advances 0xD0000000 then 0x20000000 around the wrap.
    const uint64_t last = 9ull * 0xF0000000ull + 0xD0000000ull;
    EXPECT_EQ(records.back().time, static_cast<double>(last));
    EXPECT_EQ(records.back().stamp, static_cast<uint32_t>(last));
    for (std::size_t i = 1; i < records.size(); ++i)
        EXPECT_GT(records[i].time, records[i - 1].time);
}

TEST(StampsToTicksTest, WithoutWrapHandlingOneWrapStillSubtracts) {
    // In 32-bit arithmetic, 0x100 − 0xFFFFFF00 is 0x200, so the one wrap gives the right
    // difference even without wrap handling.
    auto records = WithStamps({0xFFFFFF00, 0x00000100});
    ClockSettings clock;
    clock.mode = 1;
    clock.period = 0xFFFFFFFF;
    StampsToTicks(records, clock);
    EXPECT_EQ(records[0].stamp, 0u);
    EXPECT_EQ(records[1].stamp, 0x200u);
}

TEST(StampsToTicksTest, EmptyRecordsFollowTheirPredecessor) {
    auto records = WithStamps({7, 40, 0, 0});
    records[0].type = kEventEmpty;
    records[2].type = kEventEmpty;
    records[3].type = kEventEmpty;
    ClockSettings clock;
    clock.mode = 3;
    clock.period = 41;
    StampsToTicks(records, clock);
    EXPECT_EQ(records[0].stamp, 0u);   // first record
    EXPECT_EQ(records[2].stamp, 41u);  // 40 + 1
    EXPECT_EQ(records[3].stamp, 0u);   // 42 exceeds the period
}

TEST(StampsToTicksTest, CoarseStampsLoseBit31AndKeepTheirOrigin) {
    // Bit 31 is dropped, which leaves 5. The coarse origin is kept, so the second stamp stays at
    // 6.
    auto records = WithStamps({0x80000005, 6});
    ClockSettings clock;
    clock.mode = 3;
    StampsToTicks(records, clock);
    EXPECT_EQ(records[0].stamp, 5u);
    EXPECT_EQ(records[1].stamp, 6u);
}

// ---- Ticks to seconds ----

TEST(TicksToSecondsTest, CoarseStampsAreSpreadOverTheirTick) {
    // Three records share tick 5, so they are spread at thirds of a 1 ms tick: 5, 5.333 and 5.667
    // ms. The smallest gap, 1/3000 s, is returned as the minimum interval.
    auto records = WithStamps({5, 5, 5, 6});
    ClockSettings clock;
    clock.mode = 3;
    clock.frequency = 1000;
    StampsToTicks(records, clock);
    const double minInterval = TicksToSeconds(records, clock);
    EXPECT_DOUBLE_EQ(records[0].time, 0.005);
    EXPECT_DOUBLE_EQ(records[1].time, 0.005 + 1.0 / 3000);
    EXPECT_DOUBLE_EQ(records[2].time, 0.005 + 2.0 / 3000);
    EXPECT_DOUBLE_EQ(records[3].time, 0.006);
    EXPECT_DOUBLE_EQ(minInterval, 1.0 / 3000);
}

TEST(TicksToSecondsTest, LsrEnteredByAnIsrSitsJustAfterIt) {
    // Four records share tick 5, so the step is a quarter tick. The LSR after the ISR exit takes
    // no step of its own and sits 1e-7 s after it, so the last record lands two steps on, not
    // three.
    auto records = WithStamps({5, 5, 5, 5});
    records[1].type = kEventIsrExit;
    records[2].type = kEventLsrEnter;
    ClockSettings clock;
    clock.mode = 3;
    clock.frequency = 1000;
    StampsToTicks(records, clock);
    TicksToSeconds(records, clock);
    const double step = 1.0 / 4000;
    EXPECT_DOUBLE_EQ(records[1].time, 0.005 + step);
    EXPECT_DOUBLE_EQ(records[2].time, 0.005 + step + 1e-7);
    EXPECT_DOUBLE_EQ(records[3].time, 0.005 + 2 * step);
}

TEST(TicksToSecondsTest, FineStampsDivideByTheFrequency) {
    // After rebasing, the ticks are 0, 50 and 300. Divided by 1000 they give 0.05 and 0.3 s, and
    // the smallest gap is 0.05 s.
    auto records = WithStamps({100, 150, 400});
    ClockSettings clock;
    clock.mode = 2;
    clock.frequency = 1000;
    StampsToTicks(records, clock);
    const double minInterval = TicksToSeconds(records, clock);
    EXPECT_DOUBLE_EQ(records[1].time, 0.05);
    EXPECT_DOUBLE_EQ(records[2].time, 0.3);
    EXPECT_DOUBLE_EQ(minInterval, 0.05);
}

TEST(TicksToSecondsTest, ZeroFrequencyGivesFiniteTimes) {
    // Dividing by a zero frequency must not produce infinity or NaN.
    auto records = WithStamps({100, 150});
    ClockSettings clock;
    clock.mode = 1;
    clock.frequency = 0;
    StampsToTicks(records, clock);
    TicksToSeconds(records, clock);
    EXPECT_TRUE(std::isfinite(records[1].time));
}

// ---- Idle gaps, end alignment, order repair ----

TEST(CompressIdleGapsTest, NoGapExceedsATenthOfASecond) {
    // The 2 s and 2.95 s gaps shrink to 0.1 s each, while the 0.05 s gap stays. The times become
    // 0.1, 0.15 and 0.25.
    auto records = WithTimes({0.0, 2.0, 2.05, 5.0});
    CompressIdleGaps(records);
    EXPECT_NEAR(records[1].time, 0.1, 1e-12);
    EXPECT_NEAR(records[2].time, 0.15, 1e-12);
    EXPECT_NEAR(records[3].time, 0.25, 1e-12);
}

// Microsecond stamps after which the second gap's record, taken through the
// gap, and a later record of the same stamp used to land one rounding step
// apart (0.2 - 1 ulp against 0.2 + 1 ulp, and the reverse).
struct GapStamps {
    uint32_t first;   // ticks of the record after the first gap
    uint32_t second;  // ticks shared by the records after the second gap
};
// In each case both gaps exceed 0.1 s, so the compressed times are 0.1 and 0.2.
constexpr GapStamps kRoundingGaps[] = {{3870124, 4273493}, {411759, 4506192}, {5081516, 6245460}};

TEST(CompressIdleGapsTest, EqualTimesStayEqualAcrossACompressedGap) {
    for (const GapStamps& g : kRoundingGaps) {
        auto records = WithTimes({0.0, g.first / 1e6, g.second / 1e6, g.second / 1e6});
        CompressIdleGaps(records);
        // Records 2 and 3 start with equal times and must still be exactly equal after
        // compression.
        EXPECT_EQ(records[2].time, records[3].time) << g.second;
        EXPECT_NEAR(records[2].time, 0.2, 1e-12);
    }
}

// Equal stamps meet the order repair alike wherever they lie: the earlier
// of two takes the mean of its neighbours, and nothing counts as reversed.
TEST(DecodeEventBufferTest, EqualStampsAcrossACompressedGapAreRepairedAlike) {
    for (const GapStamps& g : kRoundingGaps) {
        DecodeSettings s = FineClock();
        s.clock.frequency = 1000000;
        s.tracelensVersion = kTracelensCompressIdleGaps;
        // Frequency 1000000 makes the stamps microseconds. After compression the times are 0, 0.1,
        // 0.2, 0.2, and 0.2 plus 10 µs. Record 2 is not before record 3, so it moves to (0.1 +
        // 0.2) / 2 = 0.15.
        const WordBuffer b = WordBuffer()
                                 .Switch(0, kTaskA)
                                 .Switch(g.first, kTaskB)
                                 .Switch(g.second, kTaskA)
                                 .Switch(g.second, kTaskB)
                                 .Switch(g.second + 10, kTaskA);
        const DecodedEvents out = DecodeEventBuffer(s, b.Bytes(), nullptr);
        ASSERT_EQ(out.records.size(), 5u);
        EXPECT_EQ(out.internalError, kInternalErrorNotBeforeSuccessor) << g.second;
        EXPECT_NEAR(out.records[2].time, 0.15, 1e-12);
        EXPECT_NEAR(out.records[3].time, 0.2, 1e-12);
    }
}

TEST(AlignEndTest, LastEventMovesToTheElapsedTime) {
    ClockSettings clock;
    // 5000 ticks at 1000 per second put the end at 5 s, so every time shifts by 3 s: 1 becomes 4.
    clock.elapsedTicks = 5000;
    clock.tickRate = 1000;
    auto records = WithTimes({1.0, 2.0});
    AlignEnd(records, clock);
    EXPECT_DOUBLE_EQ(records[0].time, 4.0);
    EXPECT_DOUBLE_EQ(records[1].time, 5.0);

    auto late = WithTimes({1.0, 7.0});
    // The last event at 7 s is already past 5 s, so nothing moves.
    AlignEnd(late, clock);
    EXPECT_DOUBLE_EQ(late[1].time, 7.0);

    // With a zero tick rate the times are left as they are.
    clock.tickRate = 0;
    auto unknown = WithTimes({1.0, 2.0});
    AlignEnd(unknown, clock);
    EXPECT_DOUBLE_EQ(unknown[1].time, 2.0);
}

// Times before and after RepairOrder, and the bits it should return.
struct OrderCase {
    std::vector<double> before;
    std::vector<double> after;
    uint32_t bits;
};

class RepairOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RepairOrderTest, MeansOfNeighboursAndBits) {
    auto records = WithTimes(GetParam().before);
    EXPECT_EQ(RepairOrder(records), GetParam().bits);
    for (std::size_t i = 0; i < records.size(); ++i)
        EXPECT_DOUBLE_EQ(records[i].time, GetParam().after[i]) << i;
}

// For {1, 0.5, 2}, the middle record is below its predecessor and moves to (1 + 2) / 2 = 1.5 with
// bit 0x10. For {0, 2, 1, 3}, the record at 2 lies after its successor and moves to (0 + 1) / 2 =
// 0.5 with bit 0x20. For {3, 1, 2}, both bits are raised.
INSTANTIATE_TEST_SUITE_P(Cases,
                         RepairOrderTest,
                         ::testing::Values(OrderCase{{0, 1, 2, 3}, {0, 1, 2, 3}, 0},
                                           OrderCase{{1, 0.5, 2}, {1, 1.5, 2}, 0x10},
                                           OrderCase{{0, 2, 1, 3}, {0, 0.5, 1, 3}, 0x20},
                                           OrderCase{{1, 1, 2}, {1, 1.5, 2}, 0},
                                           OrderCase{{3, 1, 2}, {3, 2.5, 2}, 0x30},
                                           // The first and last records are never moved.
                                           OrderCase{{5, 1}, {5, 1}, 0}));

// ---- Pairing ----

// The straightforward search: from each return backwards over the records of
// its handle, counting nested returns, up to the call that closes it.
void PairByBackwardSearch(std::vector<EventRecord>& records, uint16_t unknownId) {
    struct Family {
        uint16_t call, ret;
    };
    // The call and return types of three families, written as bare numbers, as the pairing tests
    // use them.
    const Family families[] = {{4, 5}, {17, 18}, {15, 16}};
    // Goes from each return back over the earlier records of the same handle. Each same-family
    // return in between claims one call, counted in nesting, and the first call reached at nesting
    // 0 gives the ssrId.
    for (std::size_t r = records.size(); r-- > 0;) {
        for (const Family& f : families) {
            if (records[r].type != f.ret)
                continue;
            // A return that finds no call keeps unknownId.
            records[r].ssrId = unknownId;
            int nesting = 0;
            for (std::size_t j = r; j-- > 0;) {
                if (records[j].handle != records[r].handle)
                    continue;
                if (records[j].type == f.ret) {
                    ++nesting;
                } else if (records[j].type == f.call) {
                    if (nesting == 0) {
                        records[r].ssrId = records[j].ssrId;
                        break;
                    }
                    --nesting;
                }
            }
        }
    }
}

// A record with only type, handle and ssrId set.
EventRecord Rec(uint16_t type, uint32_t handle, uint16_t ssrId = 0) {
    EventRecord r;
    r.type = type;
    r.handle = handle;
    r.ssrId = ssrId;
    return r;
}

TEST(PairingTest, NestedCallsPairInnermostFirst) {
    // Task A calls 0x1001 and then 0x2002, with task B's 0x3003 in between. A's first return takes
    // the inner 0x2002, B's return takes 0x3003, A's second takes 0x1001, and A's third finds no
    // call left.
    std::vector<EventRecord> records = {
        Rec(4, kTaskA, 0x1001), Rec(4, kTaskB, 0x3003), Rec(4, kTaskA, 0x2002), Rec(5, kTaskA),
        Rec(5, kTaskB),         Rec(5, kTaskA),         Rec(5, kTaskA)};
    PairReturnsWithCalls(records, 146);
    EXPECT_EQ(records[3].ssrId, 0x2002);
    EXPECT_EQ(records[4].ssrId, 0x3003);
    EXPECT_EQ(records[5].ssrId, 0x1001);
    EXPECT_EQ(records[6].ssrId, 146);  // no call left
}

TEST(PairingTest, FamiliesNeverMix) {
    // The type 18 return passes over the later type 4 and type 15 calls to reach 0x1100. The final
    // type 16 return finds its family's only call already taken.
    std::vector<EventRecord> records = {
        Rec(17, kTaskA, 0x1100), Rec(4, kTaskA, 0x1025), Rec(15, kTaskA, 0x2049), Rec(18, kTaskA),
        Rec(16, kTaskA),         Rec(5, kTaskA),         Rec(16, kTaskA)};
    PairReturnsWithCalls(records, 256);
    EXPECT_EQ(records[3].ssrId, 0x1100);
    EXPECT_EQ(records[4].ssrId, 0x2049);
    EXPECT_EQ(records[5].ssrId, 0x1025);
    EXPECT_EQ(records[6].ssrId, 256);
}

TEST(PairingTest, StackMatchesBackwardSearchOnRandomSequences) {
    std::mt19937 rng(20261216);
    // Type 5 appears twice so that returns often outnumber calls. Types 1 and 9 belong to no
    // family and must be ignored.
    const uint16_t kinds[] = {4, 5, 5, 15, 16, 17, 18, 1, 9};
    for (int round = 0; round < 300; ++round) {
        const std::size_t length = 1 + rng() % 200;
        // One to four handles, so the calls and returns of different handles interleave.
        const uint32_t handles = 1 + rng() % 4;
        std::vector<EventRecord> records;
        for (std::size_t i = 0; i < length; ++i) {
            records.push_back(Rec(kinds[rng() % std::size(kinds)], 0x1000 * (1 + rng() % handles),
                                  static_cast<uint16_t>(rng())));
        }
        std::vector<EventRecord> expected = records;
        PairByBackwardSearch(expected, 146);
        PairReturnsWithCalls(records, 146);
        ASSERT_EQ(records, expected) << "round " << round;
    }
}

// ---- The whole decoding ----

TEST(DecodeEventBufferTest, NoEventBufferOnTheTarget) {
    DecodeSettings s = FineClock();
    // A size of 0 means the target has no buffer. The result is no records and, unlike the
    // no-records case, no message.
    s.eventBufferSize = 0;
    RecordingNotifier notifier;
    const DecodedEvents out = DecodeEventBuffer(s, WordBuffer().Word(1).Bytes(), &notifier);
    EXPECT_TRUE(out.records.empty());
    EXPECT_TRUE(notifier.messages.empty());
}

TEST(DecodeEventBufferTest, NoRecordsLeavesAnEmptyCapture) {
    RecordingNotifier notifier;
    const DecodedEvents out =
        DecodeEventBuffer(FineClock(), WordBuffer().Word(1).Bytes(), &notifier);
    EXPECT_TRUE(out.records.empty());
    EXPECT_EQ(out.scanEnd, ScanEnd::kNoRecords);
    EXPECT_EQ(out.firstTime, 0.0);
    EXPECT_EQ(out.lastTime, 0.0);
    EXPECT_EQ(notifier.messages.size(), 1u);
}

TEST(DecodeEventBufferTest, SingleRecordSpansOneSecond) {
    const DecodedEvents out =
        DecodeEventBuffer(FineClock(), WordBuffer().Switch(500, kTaskA).Bytes(), nullptr);
    ASSERT_EQ(out.records.size(), 1u);
    // A single record is given a one-second span from 0, which also sets the minimum interval to
    // 1.
    EXPECT_EQ(out.firstTime, 0.0);
    EXPECT_EQ(out.lastTime, 1.0);
    EXPECT_EQ(out.minInterval, 1.0);
}

TEST(DecodeEventBufferTest, FullPathWithWrapAlignmentAndPairing) {
    DecodeSettings s = FineClock();
    s.clock.period = 1000;
    s.clock.elapsedTicks = 10;
    s.clock.tickRate = 1;  // the last event lies at 10 s
    WordBuffer b;
    // The leading 0xDEAD word is skipped, and task A's call at 900 gets a made-up switch, giving
    // eight records. Rebased on 900, the return at 100 follows 980 across a wrap: 1000 − 980 + 100
    // = 120 ticks. The last record, at 300, is 400 ticks (0.4 s) after the first, so aligning the
    // end to 10 s puts the first at 9.6. A's final return has no call left and gets 146.
    b.Word(0xDEAD)
        .Call(900, kTaskA, 0x2006, {kTaskA, kTaskB})
        .Switch(950, kTaskB)
        .Call(980, kTaskB, 0x1025, {7})
        .Return(100, kTaskB, 1)  // wrapped
        .Switch(150, kTaskA)
        .Return(200, kTaskA, 2)
        .Return(300, kTaskA, 3);
    const DecodedEvents out = DecodeEventBuffer(s, b.Bytes(), nullptr);
    ASSERT_EQ(out.records.size(), 8u);
    const auto& r = out.records;
    EXPECT_EQ(r[0].type, kEventTaskSwitch);  // made up
    EXPECT_EQ(r[4].ssrId, 0x1025);
    EXPECT_EQ(r[6].ssrId, 0x2006);
    EXPECT_EQ(r[7].ssrId, 146);
    EXPECT_DOUBLE_EQ(out.lastTime, 10.0);
    EXPECT_NEAR(r[4].time - r[3].time, 0.12, 1e-9);  // 120 ticks across the wrap
    EXPECT_DOUBLE_EQ(out.firstTime, 9.6);
    // The made-up switch shares its call's stamp: the call moves half way on,
    // silently, since it was not earlier than its predecessor.
    EXPECT_DOUBLE_EQ(r[1].time, 9.625);
    EXPECT_EQ(out.internalError, 0u);
    // Expected at its floor, kMinimumInterval.
    EXPECT_DOUBLE_EQ(out.minInterval, kMinimumInterval);
}

TEST(DecodeEventBufferTest, OlderKernelsPairWithTheirOwnUnknownId) {
    DecodeSettings s = FineClock();
    s.kernelVersion = 0x400;
    SlotBuffer b;
    // Kernel 0x400 uses fixed slots, and its unmatched returns get 256 instead of 146. The leading
    // empty slot moves to the end, so the ticks are call 0, returns 10 and 20, and the empty
    // record one tick later at 21, which is 0.021 s.
    b.Slot(0, 0).Slot(4, 10, kTaskA, 0x2022).Slot(5, 20, kTaskA).Slot(5, 30, kTaskA);
    s.recordCount = b.Count();
    const DecodedEvents out = DecodeEventBuffer(s, b.Bytes(), nullptr);
    ASSERT_EQ(out.records.size(), 4u);
    EXPECT_EQ(out.records[1].ssrId, 0x2022);
    EXPECT_EQ(out.records[2].ssrId, 256);
    EXPECT_EQ(out.records[3].type, kEventEmpty);
    EXPECT_DOUBLE_EQ(out.records[3].time, 0.021);  // one tick after its predecessor
}

TEST(DecodeEventBufferTest, IdleGapsCompressedWhenAsked) {
    DecodeSettings s = FineClock();
    s.tracelensVersion = kTracelensCompressIdleGaps;
    const DecodedEvents out =
        DecodeEventBuffer(s, WordBuffer().Switch(0, kTaskA).Switch(2000, kTaskB).Bytes(), nullptr);
    ASSERT_EQ(out.records.size(), 2u);
    EXPECT_NEAR(out.records[1].time - out.records[0].time, 0.1, 1e-12);
}

TEST(DecodeEventBufferTest, CoarseClockIsNeitherAlignedNorReordered) {
    DecodeSettings s = FineClock();
    s.clock.mode = 3;
    s.clock.elapsedTicks = 100;
    s.clock.tickRate = 1;
    const DecodedEvents out =
        DecodeEventBuffer(s, WordBuffer().Switch(9, kTaskA).Switch(4, kTaskB).Bytes(), nullptr);
    ASSERT_EQ(out.records.size(), 2u);
    EXPECT_DOUBLE_EQ(out.records[0].time, 0.009);
    EXPECT_DOUBLE_EQ(out.records[1].time, 0.004);
    EXPECT_EQ(out.internalError, 0u);
    EXPECT_DOUBLE_EQ(out.lastTime, 1.009);
}

TEST(DecodeEventBufferTest, DamagedBufferMayYieldMoreRecordsThanAnnounced) {
    WordBuffer b;
    for (uint32_t i = 0; i < 50; ++i)
        b.Autostop(i, kTaskA);
    // FineClock(1) announces one record, yet the word scanner returns all 50 autostops.
    const DecodedEvents out = DecodeEventBuffer(FineClock(1), b.Bytes(), nullptr);
    EXPECT_EQ(out.records.size(), 50u);
}

TEST(DecodeEventBufferTest, SettingsComeFromTheConfigurationRecord) {
    KernelConfigRecord config;
    // Timer direction 0 is expected to give a down-counting clock, tracelens version 0x48 to turn
    // on idle-gap compression, and kernel 0x440 to use the word format. The record count comes
    // from FromCapture's last argument.
    config.SetSymbolValue(KernelConfigRecord::kTimerDirection, 0);
    config.SetSymbolValue(KernelConfigRecord::kTimerFrequency, 48000000);
    config.SetSymbolValue(KernelConfigRecord::kTimerPeriod, 47999);
    config.SetSymbolValue(KernelConfigRecord::kClockMode, 2);
    config.SetSymbolValue(KernelConfigRecord::kElapsedTime, 12345);
    config.SetSymbolValue(KernelConfigRecord::kNullTask, kNullTask);
    config.SetSymbolValue(KernelConfigRecord::kNumErrors, 40);
    config.SetTicksPerSecond(1000);
    config.SetEventBufferSize(4096);
    const DecodeSettings s = DecodeSettings::FromCapture(config, 0x440, 0x48, 77);
    EXPECT_EQ(s.kernelVersion, 0x440u);
    EXPECT_TRUE(s.CompressIdleGaps());
    EXPECT_FALSE(s.OldFormat());
    EXPECT_EQ(s.recordCount, 77u);
    EXPECT_EQ(s.eventBufferSize, 4096u);
    EXPECT_EQ(s.nullTask, kNullTask);
    EXPECT_EQ(s.errorCodeCount, 40u);
    EXPECT_TRUE(s.clock.countsDown);
    EXPECT_EQ(s.clock.frequency, 48000000u);
    EXPECT_EQ(s.clock.period, 47999u);
    EXPECT_EQ(s.clock.mode, 2u);
    EXPECT_EQ(s.clock.elapsedTicks, 12345u);
    EXPECT_EQ(s.clock.tickRate, 1000u);
}

// A long random buffer with every kind of word-format record, wrapping
// stamps and some damage.
WordBuffer RandomBuffer(uint32_t seed, std::size_t count) {
    std::mt19937 rng(seed);
    WordBuffer b;
    // A random first word as leading garbage.
    b.Word(rng());
    uint32_t stamp = 0;
    // Stamps advance by 0 to 299 and wrap at 5000, the period the pipeline cases use.
    auto next = [&]() { return stamp = (stamp + rng() % 300) % 5000; };
    const uint32_t tasks[] = {kNullTask, kTaskA, kTaskB};
    for (std::size_t i = 0; i < count; ++i) {
        const uint32_t task = tasks[rng() % 3];
        switch (rng() % 9) {
            case 0:
                b.Switch(next(), task);
                break;
            case 1:
            case 2:
                b.Call(next(), task, static_cast<uint16_t>(rng()),
                       std::vector<uint32_t>(rng() % 7, 5));
                break;
            case 3:
            case 4:
                b.Return(next(), task);
                break;
            case 5:
                b.PortalCall(next(), task, 0x1100);
                break;
            case 6:
                b.PortalReturn(next(), task);
                break;
            case 7:
                // The LSR enter reuses the ISR exit's stamp, so the two share a tick.
                b.IsrExit(next(), 9).LsrEnter(stamp, task, 8);
                break;
            default:
                // Damage: two times in three a switch-shaped header claiming five words, otherwise
                // a random word.
                b.Word(rng() % 3 ? 0x55550A05 : rng());
                break;
        }
    }
    return b;
}

// Clock mode, timer period, and whether idle gaps are compressed.
struct PipelineCase {
    uint32_t mode;
    uint32_t period;
    bool compress;
};

class PipelineTest : public ::testing::TestWithParam<PipelineCase> {};

// Decoding converts and pairs records block by block as they are found; it
// must give exactly what the stages give one after the other.
TEST_P(PipelineTest, SameAsTheStagesOneAfterTheOther) {
    DecodeSettings s = FineClock(10);
    s.clock.mode = GetParam().mode;
    s.clock.period = GetParam().period;
    s.clock.elapsedTicks = 400000;
    s.clock.tickRate = 1000;
    s.tracelensVersion = GetParam().compress ? kTracelensCompressIdleGaps : 0;
    // The seed depends on the mode and the compress flag. The two mode-1 cases share one buffer
    // and differ only in period.
    const WordBuffer buffer = RandomBuffer(GetParam().mode * 7 + GetParam().compress, 5000);

    // Reference: each stage runs over the whole array in turn. Alignment and order repair run only
    // for fine clocks, and pairing with 146 comes last.
    std::vector<EventRecord> expected;
    FindNewRecords(buffer.Bytes(), {kNullTask, 0}, expected, nullptr);
    ASSERT_GT(expected.size(), 3000u);
    StampsToTicks(expected, s.clock);
    const double minInterval = TicksToSeconds(expected, s.clock);
    if (GetParam().compress)
        CompressIdleGaps(expected);
    uint32_t internalError = 0;
    if (!s.clock.Coarse()) {
        AlignEnd(expected, s.clock);
        internalError = RepairOrder(expected);
    }
    PairReturnsWithCalls(expected, 146);

    DecodedEvents out;
    // These leftover records must be replaced, not appended to.
    out.records.resize(7);  // reused, not kept
    DecodeEventBuffer(s, buffer.Bytes(), nullptr, out);
    ASSERT_EQ(out.records.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(out.records[i], expected[i]) << "record " << i;
    EXPECT_EQ(out.internalError, internalError);
    // The decoder's minimum interval is the stages' value raised to at least kMinimumInterval.
    EXPECT_EQ(out.minInterval, std::max(minInterval, kMinimumInterval));
    EXPECT_EQ(out.firstTime, expected.front().time);
}

INSTANTIATE_TEST_SUITE_P(Clocks,
                         PipelineTest,
                         ::testing::Values(PipelineCase{1, 5000, false},
                                           PipelineCase{2, 5000, true},
                                           PipelineCase{1, 0xFFFFFFFF, false},
                                           PipelineCase{3, 5000, false},
                                           PipelineCase{3, 5000, true}));

// Outside input: any bytes, any announced count, any clock. Decoding stays
// inside the buffer (the sanitizer build checks) and yields finite times.
TEST(DecodeEventBufferTest, AnyBytesDecodeSafely) {
    std::mt19937 rng(99);
    // Modes 0 and 7 lie outside the 1 to 3 used elsewhere.
    const uint32_t clockModes[] = {0, 1, 2, 3, 7};
    for (int round = 0; round < 400; ++round) {
        // Between 0 and 399 bytes, about a quarter of them forced to 0x55, the byte of the
        // header's top half.
        std::vector<uint8_t> bytes(rng() % 400);
        for (uint8_t& b : bytes)
            b = static_cast<uint8_t>(rng() % 4 == 0 ? 0x55 : rng());
        // Sprinkle valid-looking headers among the noise.
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4 * (1 + rng() % 5))
            StoreLe32(bytes.data() + at, 0x55550000u | ((rng() % 21) << 8) | (rng() % 16));
        DecodeSettings s;
        s.kernelVersion = rng() % 2 ? 0x400 : 0x520;
        // One round in three announces 0xFFFFFFFF records.
        s.recordCount = rng() % 3 == 0 ? 0xFFFFFFFF : rng() % 40;
        s.eventBufferSize = 1;
        s.tracelensVersion = rng();
        s.clock.mode = clockModes[rng() % std::size(clockModes)];
        s.clock.countsDown = rng() % 2;
        s.clock.period = rng() % 2 ? 0xFFFFFFFF : rng() % 5000;
        s.clock.frequency = rng() % 3 ? rng() : 0;
        s.clock.elapsedTicks = rng();
        s.clock.tickRate = rng() % 3 ? rng() % 2000 : 0;
        const DecodedEvents out = DecodeEventBuffer(s, bytes, nullptr);
        // The record count cannot exceed what the bytes could hold in the chosen format.
        ASSERT_LE(out.records.size(), MaxRecordsIn(bytes, s.OldFormat()));
        for (const EventRecord& r : out.records)
            ASSERT_TRUE(std::isfinite(r.time));
        if (!out.records.empty()) {
            // Whenever anything decodes, the span must be positive and the minimum interval must
            // be at least its floor.
            EXPECT_GT(out.lastTime, out.firstTime);
            EXPECT_GE(out.minInterval, kMinimumInterval);
        }
    }
}

// ---- On the session's capture ----

class MassageTest : public ::testing::Test {
  protected:
    // notifier is declared before trace, so it is already constructed when trace takes it.
    MassageTest() : trace(notifier) {
        // Frequency 1000 makes a tick 1 ms. The period is the 32-bit maximum, the clock mode is 1,
        // and fileRecordCount announces 10 records.
        capture.config.SetEventBufferSize(4096);
        capture.config.SetSymbolValue(KernelConfigRecord::kTimerDirection, 1);
        capture.config.SetSymbolValue(KernelConfigRecord::kTimerFrequency, 1000);
        capture.config.SetSymbolValue(KernelConfigRecord::kTimerPeriod, 0xFFFFFFFF);
        capture.config.SetSymbolValue(KernelConfigRecord::kClockMode, 1);
        capture.fileRecordCount = 10;
    }
    // The trace keeps a copy of the raw buffer with its spare record.
    void Load(const WordBuffer& buffer) {
        capture.raw = buffer.Bytes();
        trace.AdoptCapture(capture);
    }
    RecordingNotifier notifier;
    CaptureFile capture = test::WholeCapture(0x520);
    EventTrace trace;
};

TEST_F(MassageTest, DecodesOnceAndFillsTheTrace) {
    // Stamps 100, 300 and 400 rebase to 0, 0.2 and 0.3 s, the smallest gap is 0.1 s, and the
    // return pairs with the call's 0x1025.
    Load(WordBuffer().Switch(100, kTaskA).Call(300, kTaskA, 0x1025).Return(400, kTaskA, 0));
    MassageEventTraceBuffer(trace);
    EXPECT_TRUE(trace.flags().bufferDecoded);
    ASSERT_EQ(trace.recordCount(), 3);
    ASSERT_EQ(trace.records().size(), 3u);
    EXPECT_EQ(trace.records()[2].ssrId, 0x1025);
    EXPECT_DOUBLE_EQ(trace.firstTime(), 0.0);
    EXPECT_DOUBLE_EQ(trace.lastTime(), 0.3);
    EXPECT_DOUBLE_EQ(trace.minInterval(), 0.1);
    EXPECT_EQ(trace.internalError(), 0u);

    // The flag guards the second run: nothing changes.
    Load(WordBuffer().Switch(1, kTaskB));
    MassageEventTraceBuffer(trace);
    EXPECT_EQ(trace.recordCount(), 3);
}

TEST_F(MassageTest, NothingOfAnEarlierCaptureSurvives) {
    // Records and facts left from an earlier capture, which decoding must clear.
    RecordStore earlier;
    earlier.resize(5);
    trace.AdoptRecords(std::move(earlier));
    RecordFacts facts;
    facts.internalError = 0x30;
    facts.firstTime = 3.0;
    facts.lastTime = 9.0;
    trace.AdoptRecordFacts(facts);
    // A single word that is not a header gives no records and one message.
    Load(WordBuffer().Word(0x1234));
    MassageEventTraceBuffer(trace);
    EXPECT_EQ(trace.recordCount(), 0);
    EXPECT_TRUE(trace.records().empty());
    EXPECT_EQ(trace.internalError(), 0u);
    EXPECT_EQ(trace.firstTime(), 0.0);
    EXPECT_EQ(trace.lastTime(), 0.0);
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "EventTrace:MassageEventTraceBuffer:Could not find any records"}));
}

}  // namespace
}  // namespace kvo
