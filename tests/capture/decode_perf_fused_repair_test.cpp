// Fine-clock decoding writes each record once, with its time already moved to
// the kernel's elapsed time and its order repaired: checked against the
// stages run one after the other, on small, disordered and damaged buffers.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/decode_pairing.h"
#include "viewer/capture/decode_word_records.h"
#include "viewer/capture/service_table.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

constexpr uint32_t kNullTask = 0x0F00;

class Words {
  public:
    void Word(uint32_t w) {
        bytes.resize(bytes.size() + 4);
        StoreLe32(bytes.data() + bytes.size() - 4, w);
    }
    void Record(uint32_t code, const std::vector<uint32_t>& body) {
        Word(0x55550000u | (code << 8) | static_cast<uint32_t>(body.size() + 1));
        for (uint32_t w : body)
            Word(w);
    }
    std::vector<uint8_t> bytes;
};

DecodeSettings Fine(uint32_t elapsedTicks, uint32_t tickRate, bool compress) {
    DecodeSettings s;
    s.kernelVersion = 0x520;
    s.recordCount = 50;
    s.eventBufferSize = 1;
    s.nullTask = kNullTask;
    s.errorCodeCount = 7;
    s.tracelensVersion = compress ? kTracelensCompressIdleGaps : 0;
    s.clock.mode = 2;
    s.clock.period = 1000;
    s.clock.frequency = 100;
    s.clock.elapsedTicks = elapsedTicks;
    s.clock.tickRate = tickRate;
    return s;
}

// What the stages give one after the other.
struct Expected {
    std::vector<EventRecord> records;
    std::vector<std::string> messages;
    ScanEnd end = ScanEnd::kEndOfBuffer;
    uint32_t internalError = 0;
};

Expected Stages(const DecodeSettings& s, std::span<const uint8_t> bytes) {
    Expected e;
    RecordingNotifier notes;
    ArmVersionMismatchWarning();
    e.end = FindNewRecords(bytes, {s.nullTask, s.errorCodeCount}, e.records, &notes);
    StampsToTicks(e.records, s.clock);
    TicksToSeconds(e.records, s.clock);
    if (s.CompressIdleGaps())
        CompressIdleGaps(e.records);
    AlignEnd(e.records, s.clock);
    e.internalError = RepairOrder(e.records);
    PairReturnsWithCalls(e.records, static_cast<uint16_t>(ServiceCount(s.kernelVersion) - 1));
    e.messages = notes.messages;
    return e;
}

void ExpectSame(const DecodeSettings& s, std::span<const uint8_t> bytes, const char* name) {
    const Expected e = Stages(s, bytes);
    // An earlier capture's array, shorter or longer, is overwritten in place
    // and must leave no trace.
    EventRecord stale;
    stale.type = kEventUserEvent;
    stale.time = 99.0;
    stale.p7 = 0x77;
    for (const std::size_t earlier : {std::size_t{0}, std::size_t{3}, std::size_t{1500}}) {
        RecordingNotifier notes;
        ArmVersionMismatchWarning();
        DecodedEvents out;
        out.records.assign(earlier, stale);
        out.internalError = 0xFF;
        DecodeEventBuffer(s, bytes, &notes, out);
        EXPECT_EQ(out.scanEnd, e.end) << name;
        EXPECT_EQ(notes.messages, e.messages) << name;
        EXPECT_EQ(out.internalError, e.internalError) << name;
        ASSERT_EQ(out.records.size(), e.records.size()) << name << " after " << earlier;
        for (std::size_t i = 0; i < e.records.size(); ++i)
            ASSERT_EQ(out.records[i], e.records[i]) << name << " record " << i;
    }
    // Handed over in blocks: the same records, nothing kept.
    const DecodedEvents whole = DecodeEventBuffer(s, bytes, nullptr);
    RecordingNotifier notes;
    ArmVersionMismatchWarning();
    std::vector<EventRecord> handed;
    std::size_t blocks = 0;
    DecodedEvents out;
    DecodeEventBuffer(
        s, bytes, &notes,
        [&](std::span<EventRecord> block) {
            ASSERT_FALSE(block.empty()) << name;
            ASSERT_LE(block.size(), WordRecordDecoder::kSinkBlockRecords) << name;
            handed.insert(handed.end(), block.begin(), block.end());
            ++blocks;
        },
        out);
    EXPECT_TRUE(out.records.empty()) << name;
    EXPECT_EQ(handed, e.records) << name;
    EXPECT_EQ(notes.messages, e.messages) << name;
    EXPECT_EQ(out.scanEnd, e.end) << name;
    EXPECT_EQ(out.internalError, e.internalError) << name;
    EXPECT_EQ(out.firstTime, whole.firstTime) << name;
    EXPECT_EQ(out.lastTime, whole.lastTime) << name;
    EXPECT_EQ(out.minInterval, whole.minInterval) << name;
    EXPECT_GE(blocks, e.records.size() / WordRecordDecoder::kSinkBlockRecords) << name;
}

// Autostops of one task at the given raw stamps, then `tail` words.
std::vector<uint8_t> Stamped(const std::vector<uint32_t>& stamps,
                             const std::vector<uint32_t>& tail = {}) {
    Words b;
    for (uint32_t stamp : stamps)
        b.Record(11, {stamp, 0x1000});
    for (uint32_t w : tail)
        b.Word(w);
    return b.bytes;
}

struct SmallCase {
    const char* name;
    std::vector<uint32_t> stamps;
    std::vector<uint32_t> tail;
    bool partialWord = false;  // one byte more at the end
};

// Few records, disorder at either end, and every way a scan can end.
TEST(FusedRepairTest, SmallBuffersMatchTheStages) {
    const SmallCase cases[] = {
        {"One", {5}, {}},
        {"Two", {5, 3}, {}},
        {"TwoEqual", {5, 5}, {}},
        {"Three", {5, 3, 4}, {}},
        {"AllEqual", {7, 7, 7, 7, 7}, {}},
        {"FirstLate", {900, 100, 200, 300}, {}},
        {"LastEarly", {100, 200, 300, 250}, {}},
        {"BackAndForth", {100, 300, 200, 400, 350, 500, 500, 600}, {}},
        {"Truncated", {100, 50, 300}, {0x55550B03, 1}},
        {"LongRecord", {100, 50, 300}, {0x5555070C, 1, 2}},
        {"ResyncFailed", {100, 50, 300}, {0x12345678, 0x9}},
        {"PartialWord", {100, 300, 200}, {}, true},
    };
    for (const SmallCase& c : cases) {
        std::vector<uint8_t> bytes = Stamped(c.stamps, c.tail);
        if (c.partialWord)
            bytes.push_back(0x55);
        for (const bool compress : {false, true}) {
            // Elapsed time after, before and unknown.
            ExpectSame(Fine(600000, 1000, compress), bytes, c.name);
            ExpectSame(Fine(1, 1000, compress), bytes, c.name);
            ExpectSame(Fine(600000, 0, compress), bytes, c.name);
        }
    }
}

TEST(FusedRepairTest, NothingStoredLeavesAnEmptyArray) {
    Words longFirst;
    longFirst.Record(7, std::vector<uint32_t>(12, 3));
    longFirst.Record(11, {5, 0x1000});
    ExpectSame(Fine(600000, 1000, false), longFirst.bytes, "LongFirst");
    Words garbage;
    garbage.Word(0x12345678);
    garbage.Word(0x55550A05);
    ExpectSame(Fine(600000, 1000, false), garbage.bytes, "NoHeader");
}

// The made-up task switch takes part in the repair like any record.
TEST(FusedRepairTest, MadeUpSwitchIsRepairedWithItsNeighbours) {
    Words b;
    b.Record(11, {300, 0x1000});
    b.Record(7, {0x2000, 12, 100});  // call of a task: a switch goes in front
    b.Record(8, {200, 0x2000, 0, 1});
    b.Record(11, {150, 0x2000});
    const DecodeSettings s = Fine(600000, 1000, false);
    ExpectSame(s, b.bytes, "MadeUpSwitch");
    const DecodedEvents out = DecodeEventBuffer(s, b.bytes, nullptr);
    ASSERT_EQ(out.records.size(), 5u);
    EXPECT_EQ(out.records[1].type, kEventTaskSwitch);
    EXPECT_EQ(out.records[1].handle, 0x2000u);
    // Stamps 300, 100, 100, 200, 150 unwrap at the period of 1000 to ticks
    // 0, 800, 800, 900, 1850: at 100 Hz, moved so that the last lies at
    // 600 s. The switch is not before its call and takes the mean of 0 and 8.
    const double shift = 600.0 - 18.5;
    const double times[] = {0.0, 4.0, 8.0, 9.0, 18.5};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(out.records[i].time, times[i] + shift) << i;
    EXPECT_EQ(out.internalError, kInternalErrorNotBeforeSuccessor);
}

// Random buffers of every kind, with damage, disorder and idle gaps.
TEST(FusedRepairTest, RandomDamagedBuffersMatchTheStages) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        std::mt19937 engine(seed);
        auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
        Words b;
        uint32_t stamp = 0;
        const uint32_t tasks[] = {kNullTask, 0x1000, 0x2000};
        // One buffer spans several of the blocks a sink is handed.
        const std::size_t count =
            seed == 1 ? 3 * WordRecordDecoder::kSinkBlockRecords + 77 : 200 + rng() % 800;
        for (std::size_t i = 0; i < count; ++i) {
            const uint32_t pick = rng() % 30;
            stamp = pick == 0 ? rng() % 1000 : (stamp + rng() % (pick == 1 ? 990 : 40)) % 1000;
            const uint32_t task = tasks[rng() % 3];
            switch (rng() % 8) {
                case 0:
                    b.Record(7, {task, rng() % 200, rng(), stamp});
                    break;
                case 1:
                    b.Record(8, {stamp, task, 0, rng() % 3});
                    break;
                case 2:
                    b.Record(10, {stamp, task, rng() % 256});
                    break;
                case 3:
                    b.Record(3, {task, 2, stamp});
                    break;
                case 4:
                    b.Record(12, {stamp, 0, rng() % 40, task});
                    break;
                case 5:
                    b.Record(16, {stamp, task, rng(), rng()});
                    break;
                case 6:
                    b.Word(rng() % 3 == 0 ? 0x55550A05 : rng());  // damage
                    break;
                default:
                    b.Record(18, {task, rng() % 200, stamp});
                    break;
            }
        }
        const std::size_t cut = rng() % 3;  // end exactly, or inside a record
        const std::span<const uint8_t> bytes(b.bytes.data(), b.bytes.size() - cut * 5);
        const std::string name = "seed " + std::to_string(seed);
        ExpectSame(Fine(900000, 1000, seed % 2 == 0), bytes, name.c_str());
        ExpectSame(Fine(2, 1000, seed % 3 == 0), bytes, name.c_str());
    }
}

// Pairing by the straightforward search: from each return backwards over the
// records of its handle, counting nested returns, to the call that closes it.
uint16_t PairedIdBySearch(const std::vector<EventRecord>& records,
                          std::size_t r,
                          uint16_t unknownId) {
    const uint16_t call = records[r].type == kEventSsrExit ? kEventSsrEntry : kEventPortalEntry;
    int nesting = 0;
    for (std::size_t j = r; j-- > 0;) {
        if (records[j].handle != records[r].handle)
            continue;
        if (records[j].type == records[r].type) {
            ++nesting;
        } else if (records[j].type == call) {
            if (nesting == 0)
                return records[j].ssrId;
            --nesting;
        }
    }
    return unknownId;
}

// Many tasks (the pairing table grows), deep nesting (the stacks grow) and
// returns without calls, through the whole decoding.
TEST(FusedRepairTest, PairingMatchesTheBackwardSearchWithManyTasks) {
    std::mt19937 engine(99);
    auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
    Words b;
    uint32_t stamp = 0;
    for (int i = 0; i < 4000; ++i) {
        const uint32_t task = 0x1000 + 0x10 * (rng() % 150);
        stamp += 1 + rng() % 5;
        const uint32_t pick = rng() % 10;
        const bool portal = rng() % 4 == 0;
        if (pick < 5)
            b.Record(portal ? 18 : 7, {task, rng() % 300, stamp});
        else if (pick < 9)
            b.Record(portal ? 19 : 8, {stamp, task, 0, 1});
        else
            b.Record(3, {task, 1, stamp});
    }
    const DecodeSettings s = Fine(900000, 1000, false);
    ExpectSame(s, b.bytes, "ManyTasks");
    const DecodedEvents out = DecodeEventBuffer(s, b.bytes, nullptr);
    const auto unknownId = static_cast<uint16_t>(ServiceCount(s.kernelVersion) - 1);
    ASSERT_GT(out.records.size(), 4000u);  // a made-up switch in front
    for (std::size_t r = 0; r < out.records.size(); ++r) {
        const uint16_t type = out.records[r].type;
        if (type == kEventSsrExit || type == kEventPortalExit) {
            ASSERT_EQ(out.records[r].ssrId, PairedIdBySearch(out.records, r, unknownId)) << r;
        }
    }
}

}  // namespace
}  // namespace kvo
