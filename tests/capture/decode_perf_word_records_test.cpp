// The one-pass word decoder against the stages it fuses: header check and
// placement table, and whole buffers of every record kind.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/decode_pairing.h"
#include "viewer/capture/decode_word_records.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

constexpr uint32_t kNullTask = 0x0F00;

// Fields a placement gives for `words` (header first), as the decoder reads them.
EventRecord Place(const WordPlacement& place,
                  const std::vector<uint32_t>& words,
                  uint32_t errorCodes) {
    // Words past the eleventh are dropped, and any slot the record doesn't fill stays zero, so a
    // source index past the record reads 0.
    uint32_t w[16] = {};
    for (std::size_t i = 0; i < words.size() && i < 11; ++i)
        w[i] = words[i];
    // The slot WordPlacement::kUnusedWord is set to kUnusedParameter, so a field whose source
    // index points there reads kUnusedParameter rather than a buffer word.
    w[WordPlacement::kUnusedWord] = kUnusedParameter;
    using P = WordPlacement;
    EventRecord r;
    r.type = place.kind;
    r.length = place.length;
    // The service id comes from the third word (header at index 0), cut down by the placement's
    // mask.
    r.ssrId = static_cast<uint16_t>(w[2] & place.ssrIdMask);
    r.stamp = w[place.source[P::kStamp]];
    r.handle = w[place.source[P::kHandle]];
    // The error-code count is added to p1 only in the bits errorCodeMask lets through, so a zero
    // mask leaves p1 as the raw word.
    r.p1 = w[place.source[P::kP1]] + (errorCodes & place.errorCodeMask);
    r.p2 = w[place.source[P::kP2]];
    r.p3 = w[place.source[P::kP3]];
    r.p4 = w[place.source[P::kP4]];
    r.p5 = w[place.source[P::kP5]];
    r.p6 = w[place.source[P::kP6]];
    r.p7 = w[place.source[P::kP7]];
    return r;
}

// Covers three top halves, 256 codes and 256 length bytes, 196,608 headers in all: the placement
// table must reject each header the check rejects and must match StoreRecord on each one it keeps.
TEST(WordPlacementTest, AgreesWithHeaderCheckAndStoreRecordForEveryHeader) {
    std::mt19937 rng(5);
    for (uint32_t top : {0x5555u, 0x5554u, 0u}) {
        for (uint32_t code = 0; code < 256; ++code) {
            for (uint32_t length = 0; length < 256; ++length) {
                const uint32_t header = (top << 16) | (code << 8) | length;
                const WordPlacement& place = PlacementOf(header);
                const RecordHeader checked = CheckRecordHeader(header);
                // A header the check turns down, by a zero length or one above
                // kLongestStoredRecord, must map to kind 0 in the table.
                if (checked.length == 0 || checked.length > kLongestStoredRecord) {
                    ASSERT_EQ(place.kind, 0) << std::hex << header;
                    continue;
                }
                ASSERT_EQ(place.kind, checked.kind) << std::hex << header;
                ASSERT_EQ(place.length, checked.length) << std::hex << header;
                std::vector<uint32_t> words = {header};
                // Pads to the header's low byte, header included: length byte 5 gives the header
                // plus four random words.
                while (words.size() < length)
                    words.push_back(rng());
                EventRecord stored;
                // Both sides get the same error-code count of 40, so a disagreement in p1 comes
                // only from the placement.
                ASSERT_TRUE(StoreRecord(words, checked.kind, stored, 40));
                EXPECT_EQ(Place(place, words, 40), stored) << std::hex << header;
            }
        }
    }
}

// Builds word-format buffers of every kind the kernel writes.
class Words {
  public:
    // Appends one little-endian word, four bytes.
    void Word(uint32_t w) {
        bytes.resize(bytes.size() + 4);
        StoreLe32(bytes.data() + bytes.size() - 4, w);
    }
    void Record(uint32_t code, std::vector<uint32_t> body) {
        // The length byte counts the header itself, so Record(11, {s, task}) writes header
        // 0x55550B03 and then two words.
        Word(0x55550000u | (code << 8) | static_cast<uint32_t>(body.size() + 1));
        for (uint32_t w : body)
            Word(w);
    }
    std::vector<uint8_t> bytes;
};

// Random records of every raw code, with damage, from a few tasks; `stamps`
// gives each stamp.
template <typename NextStamp>
std::vector<uint8_t> EveryKind(uint32_t seed, std::size_t count, NextStamp stamps) {
    std::mt19937 engine(seed);
    auto rng = [&engine] { return static_cast<uint32_t>(engine()); };
    Words b;
    const uint32_t tasks[] = {0x1000, 0x2000, 0x3000};
    for (std::size_t i = 0; i < count; ++i) {
        // About one record in eight belongs to the null task, and the rest spread over three
        // tasks.
        const uint32_t task = rng() % 8 == 0 ? kNullTask : tasks[rng() % 3];
        const uint32_t s = stamps(engine);
        // The extra words are only used for codes 7/18 and 16, which take a body of varying
        // length.
        const uint32_t extra = rng() % 8;  // up to seven more words
        std::vector<uint32_t> more;
        for (uint32_t k = 0; k < extra; ++k)
            more.push_back(rng());
        // Eighteen cases: fifteen write whole records, one writes a damage word, one a bare header
        // and one codes 13/14.
        switch (rng() % 18) {
            case 0:
                b.Record(1, {s, rng(), rng() % 50, task});
                break;
            case 1:
                b.Record(2, {s, task, rng(), rng(), rng()});
                break;
            case 2:
                b.Record(3, {task, rng() % 4, s});
                break;
            case 3:
                b.Record(4, {s, rng() % 4});
                break;
            case 4:
                b.Record(5, {task, rng() % 4, s});
                break;
            case 5:
                b.Record(6, {s, rng() % 4});
                break;
            case 6:
            case 7: {
                std::vector<uint32_t> body = {task, rng() % 300};
                body.insert(body.end(), more.begin(), more.end());
                body.push_back(s);
                // Code 7 three times in four, 18 otherwise, with the stamp always last.
                b.Record(rng() % 4 ? 7 : 18, body);
                break;
            }
            case 8:
            case 9:
                b.Record(rng() % 4 ? 8 : 19, {s, task, rng(), rng() % 4});
                break;
            case 10:
                b.Record(9 + rng() % 2, {s, task, rng() % 256});
                break;
            case 11:
                b.Record(11, {s, task});
                break;
            case 12:
                b.Record(12, {s, rng(), rng() % 50, task});
                break;
            case 13: {
                std::vector<uint32_t> body = {s, task, rng()};
                body.insert(body.end(), more.begin(), more.end());
                b.Record(16, body);
                break;
            }
            case 14:
                b.Record(17, {s, task, rng(), rng() % 1000});
                break;
            case 15:
                // Either a lone word built like a code-10 header of length 5, with no body after
                // it, or a random word.
                b.Word(rng() % 2 ? 0x55550A05 : rng());  // damage
                break;
            case 16:
                // A header with code below 21 and length below 12 and no body, so the words that
                // follow are read as its body.
                b.Word(0x55550000u | ((rng() % 21) << 8) | (rng() % 12));
                break;
            default:
                b.Record(rng() % 2 ? 13 : 14, {s, task});  // never a record
                break;
        }
    }
    return b.bytes;
}

struct BufferCase {
    const char* name;
    uint32_t mode;
    uint32_t period;
    bool countsDown;
    bool compress;
};

// Each BufferCase gives the clock mode, period, direction and whether idle gaps are compressed.
class WordDecoderTest : public ::testing::TestWithParam<BufferCase> {};

// The decoder gives exactly what the stages give one after the other.
TEST_P(WordDecoderTest, SameAsTheStagesOnEveryKind) {
    const BufferCase& c = GetParam();
    DecodeSettings s;
    s.kernelVersion = 0x520;
    s.recordCount = 100;
    s.eventBufferSize = 1;
    s.nullTask = kNullTask;
    s.errorCodeCount = 33;
    s.tracelensVersion = c.compress ? kTracelensCompressIdleGaps : 0;
    s.clock.mode = c.mode;
    s.clock.period = c.period;
    s.clock.countsDown = c.countsDown;
    s.clock.frequency = 10000;
    s.clock.elapsedTicks = 900000;
    s.clock.tickRate = 1000;
    uint32_t stamp = 0;
    // With no wrap period, stamps still wrap at 70000 so the random walk stays bounded.
    const uint32_t wrap = c.period == 0xFFFFFFFF ? 70000 : c.period;
    const std::vector<uint8_t> raw = EveryKind(c.mode * 11 + c.countsDown, 6000, [&](auto& rng) {
        // Mostly forward with the wrap, now and then a step back or a jump.
        const uint32_t pick = static_cast<uint32_t>(rng() % 20);
        // One draw in twenty jumps anywhere, one repeats the stamp, and the rest step forward by
        // up to 399 modulo the wrap.
        stamp = pick == 0   ? static_cast<uint32_t>(rng() % wrap)
                : pick == 1 ? stamp
                            : (stamp + static_cast<uint32_t>(rng() % 400)) % wrap;
        return stamp;
    });

    for (const bool truncated : {false, true}) {
        // Cut inside the last records too: the scan must end the same way.
        const std::span<const uint8_t> bytes(raw.data(), truncated ? raw.size() - 7 : raw.size());
        RecordingNotifier stageNotes;
        std::vector<EventRecord> expected;
        ArmVersionMismatchWarning();
        const ScanEnd expectedEnd =
            FindNewRecords(bytes, {kNullTask, s.errorCodeCount}, expected, &stageNotes);
        ASSERT_GT(expected.size(), 4000u);
        StampsToTicks(expected, s.clock);
        const double minInterval = TicksToSeconds(expected, s.clock);
        if (c.compress)
            CompressIdleGaps(expected);
        uint32_t internalError = 0;
        // Coarse clocks skip end alignment and order repair, so internalError stays 0 in the
        // Coarse cases.
        if (!s.clock.Coarse()) {
            AlignEnd(expected, s.clock);
            internalError = RepairOrder(expected);
        }
        // 146 is the id a return gets when no call pairs with it.
        PairReturnsWithCalls(expected, 146);

        RecordingNotifier notes;
        ArmVersionMismatchWarning();
        const DecodedEvents out = DecodeEventBuffer(s, bytes, &notes);
        EXPECT_EQ(out.scanEnd, expectedEnd);
        EXPECT_EQ(notes.messages, stageNotes.messages);
        ASSERT_EQ(out.records.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(out.records[i], expected[i]) << c.name << " record " << i;
        EXPECT_EQ(out.internalError, internalError);
        // The decoder never reports an interval below kMinimumInterval, even when the stages find
        // a smaller one.
        EXPECT_EQ(out.minInterval, std::max(minInterval, kMinimumInterval));
        const double first = expected.front().time;
        const double last = expected.back().time;
        EXPECT_EQ(out.firstTime, first);
        // When the last time is not after the first, the span is widened by a second: a lone
        // record at 5.0 gives lastTime 6.0.
        EXPECT_EQ(out.lastTime, last > first ? last : first + 1.0);
    }
}

// Five clock setups, each test named after its case.
INSTANTIATE_TEST_SUITE_P(Clocks,
                         WordDecoderTest,
                         ::testing::Values(BufferCase{"Wrapping", 1, 50000, false, false},
                                           BufferCase{"DownCompressed", 2, 50000, true, true},
                                           BufferCase{"NoWrap", 1, 0xFFFFFFFF, false, false},
                                           BufferCase{"Coarse", 3, 50000, true, false},
                                           BufferCase{"CoarseCompressed", 3, 50000, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A buffer that ends in a header claiming more words than are stored, after
// stamps that move backwards: both endings and the order repair agree.
TEST(WordDecoderTest, LongRecordAfterDisorder) {
    Words b;
    for (uint32_t stamp : {100, 300, 400, 200, 500})
        b.Record(11, {stamp, 0x1000});
    // The header's length byte is 14, the header plus 13 words, and the scan must stop here with
    // kLongRecord, keeping the five autostops before it and giving one message.
    b.Record(7, std::vector<uint32_t>(13, 1));
    DecodeSettings s;
    s.eventBufferSize = 1;
    // At 100 Hz the stamps 100, 300, 400, 200, 500 are 1, 3, 4, 2, 5 s, which the expected times
    // below give less the first.
    s.clock.frequency = 100;
    RecordingNotifier notes;
    ArmVersionMismatchWarning();
    const DecodedEvents out = DecodeEventBuffer(s, b.bytes, &notes);
    EXPECT_EQ(out.scanEnd, ScanEnd::kLongRecord);
    ASSERT_EQ(out.records.size(), 5u);
    EXPECT_EQ(notes.messages.size(), 1u);
    // Times 0, 2, 3, 1, 4 s: the third is not before its successor, the
    // fourth earlier than its (repaired) predecessor.
    const double repaired[] = {0.0, 2.0, 1.5, 2.75, 4.0};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(out.records[i].time, repaired[i]) << i;
    EXPECT_EQ(out.internalError, 0x30u);
}

}  // namespace
}  // namespace kvo
