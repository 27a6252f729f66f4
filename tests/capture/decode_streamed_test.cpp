// Decoding handed to a sink block by block gives exactly the records and
// facts of the decoding into one array, for every raw format and clock, and
// never reads again the bytes it reported done.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "capture_temp_dir.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/capture_file.h"
#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/decode_streamed.h"
#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

// Reads the whole file into memory as raw bytes, with no text translation, for ParseCapture.
std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects what one streamed decoding produced: records appended from each sink block, facts
// written into the output struct, and every progress value passed to the done callback, in call
// order.
struct Streamed {
    std::vector<EventRecord> records;
    DecodedEvents facts;
    std::vector<std::size_t> done;
};

// Uses the streaming overload. Each sink block must be non-empty and hold at most kBlockRecords
// records. An ASSERT inside the void lambda returns only from that call, so decoding goes on and
// the failure is still recorded.
Streamed DecodeToSink(const DecodeSettings& settings, std::span<const uint8_t> raw) {
    Streamed s;
    DecodeEventBuffer(
        settings, raw, nullptr,
        [&s](std::span<EventRecord> block) {
            ASSERT_FALSE(block.empty());
            ASSERT_LE(block.size(), BlockHandOver::kBlockRecords);
            s.records.insert(s.records.end(), block.begin(), block.end());
        },
        s.facts, [&s](std::size_t done) { s.done.push_back(done); });
    return s;
}

void ExpectSameAsArray(const DecodeSettings& settings,
                       std::span<const uint8_t> raw,
                       const std::string& name) {
    // Reference result, decoded into one array through the three-argument overload.
    const DecodedEvents whole = DecodeEventBuffer(settings, raw, nullptr);
    const Streamed got = DecodeToSink(settings, raw);
    // In streaming mode the records go only to the sink, so the facts' own record array must stay
    // empty.
    EXPECT_TRUE(got.facts.records.empty()) << name;
    ASSERT_EQ(got.records.size(), whole.records.size()) << name;
    // Compares record by record so that a failure names the first index that differs.
    for (std::size_t i = 0; i < whole.records.size(); ++i)
        ASSERT_EQ(got.records[i], whole.records[i]) << name << " record " << i;
    EXPECT_EQ(got.facts.firstTime, whole.firstTime) << name;
    EXPECT_EQ(got.facts.lastTime, whole.lastTime) << name;
    EXPECT_EQ(got.facts.minInterval, whole.minInterval) << name;
    EXPECT_EQ(got.facts.internalError, whole.internalError) << name;
    EXPECT_EQ(got.facts.scanEnd, whole.scanEnd) << name;
    // The last progress report must cover the whole raw buffer, including any trailing bytes too
    // short for a slot, as in the random slot test.
    ASSERT_FALSE(got.done.empty()) << name;
    EXPECT_EQ(got.done.back(), raw.size()) << name;
}

// One generated capture. The four values are passed unchanged to sim::GenOptions.
struct GeneratedCase {
    uint32_t kernel;
    uint32_t clockMode;
    bool idleGaps;
    bool downCounting;
};

// Generated captures of several blocks: both raw formats, fine and coarse
// clocks, with and without idle gap compression.
TEST(DecodeStreamedTest, GeneratedCapturesDecodeAsOneArray) {
    // The cases cover every combination of the idleGaps and downCounting flags, clock modes 1 to
    // 3, and kernel versions 0x400 and 0x401 as well as 0x430 and 0x520.
    const GeneratedCase cases[] = {
        {0x400, 1, false, false}, {0x401, 2, true, true},  {0x400, 3, false, false},
        {0x401, 3, true, false},  {0x520, 3, false, true}, {0x430, 3, true, false},
        {0x520, 1, true, false},
    };
    testing::CaptureTempDir dir;
    for (const GeneratedCase& c : cases) {
        sim::GenOptions options;
        options.kernelVersion = c.kernel;
        options.clockMode = c.clockMode;
        options.idleGaps = c.idleGaps;
        options.downCounting = c.downCounting;
        // More than three blocks' worth of records, ending part way into a fourth block, so a
        // short final block reaches the sink too.
        options.records = 3 * BlockHandOver::kBlockRecords + 321;
        options.wrap = true;
        const std::string name = "kernel " + std::to_string(c.kernel) + " clock " +
                                 std::to_string(c.clockMode) + (c.idleGaps ? " gaps" : "");
        // Every case overwrites the same file in the temporary folder.
        const std::string path = dir.File("capture.kvo");
        ASSERT_TRUE(sim::GenerateCapture(options, path).ok) << name;
        const std::vector<uint8_t> bytes = FileBytes(path);
        const CaptureFile capture = ParseCapture(bytes, path);
        ASSERT_EQ(capture.outcome, CaptureOutcome::kRead) << name;
        const DecodeSettings settings =
            DecodeSettings::FromCapture(capture.config, capture.kernelVersion,
                                        capture.tracelensVersion, capture.fileRecordCount);
        ExpectSameAsArray(settings, capture.raw, name);
    }
}

// Old-format slots at random: leading empty slots (some stamped), kinds that
// pair, stamps out of order, and long runs of one coarse stamp that cross
// blocks.
TEST(DecodeStreamedTest, RandomOldSlotsDecodeAsOneArray) {
    const uint16_t kinds[] = {kEventEmpty,       kEventTaskSwitch, kEventSsrEntry,
                              kEventSsrExit,     kEventIsrExit,    kEventLsrEnter,
                              kEventLsrSsrEntry, kEventLsrSsrExit, kEventUserEvent};
    for (uint32_t seed = 1; seed <= 8; ++seed) {
        std::mt19937 rng(seed);
        // Seed 1 gets two blocks plus 99 slots, so its long runs of one stamp cross block
        // boundaries. The other seeds get 50 to 549 slots.
        const std::size_t slots =
            seed == 1 ? 2 * BlockHandOver::kBlockRecords + 99 : 50 + rng() % 500;
        // seed % 3 adds 0, 1 or 2 spare bytes, leaving a trailing partial slot.
        std::vector<uint8_t> raw(slots * kOldRecordSize + seed % 3);
        // Zero to four leading slots are forced empty.
        const std::size_t leadingEmpty = rng() % 5;
        uint32_t stamp = 100;
        for (std::size_t i = 0; i < slots; ++i) {
            uint8_t* slot = raw.data() + i * kOldRecordSize;
            const uint16_t kind = i < leadingEmpty ? static_cast<uint16_t>(kEventEmpty)
                                                   : kinds[rng() % std::size(kinds)];
            StoreLe16(slot, kind);
            // Seed 1 keeps one stamp for thousands of records.
            if (seed == 1 ? rng() % 5000 == 0 : rng() % 3 != 0)
                stamp += rng() % 7;
            // About one slot in 50 steps the stamp back by up to 19. The min keeps the unsigned
            // stamp from going below zero.
            if (rng() % 50 == 0)
                stamp -= std::min<uint32_t>(stamp, rng() % 20);  // out of order
            // Leading empty slots get either 0 or the running stamp, at even odds, so some of them
            // are stamped.
            StoreLe32(slot + 4, i < leadingEmpty && rng() % 2 ? 0 : stamp);
            // The words after the stamp get small values from 0 to 3, so they repeat often.
            for (std::size_t w = 8; w < kOldRecordSize; w += 4)
                StoreLe32(slot + w, rng() % 4);
        }
        for (const uint32_t mode : {2u, 3u}) {
            for (const bool compress : {false, true}) {
                DecodeSettings settings;
                settings.kernelVersion = 0x401;
                // Odd seeds announce one record fewer than the number of slots present.
                settings.recordCount = static_cast<uint32_t>(slots - seed % 2);
                // Only needs to be nonzero. The repair tests show that a size of 0 means there is
                // no buffer.
                settings.eventBufferSize = 1;
                settings.tracelensVersion = compress ? kTracelensCompressIdleGaps : 0;
                settings.clock.mode = mode;
                settings.clock.frequency = 1000;
                settings.clock.period = 5000;
                // For odd seeds the elapsed-time end alignment takes part; even seeds leave it at
                // zero.
                settings.clock.elapsedTicks = seed % 2 ? 900000 : 0;
                settings.clock.tickRate = 100;
                ExpectSameAsArray(settings, raw,
                                  "seed " + std::to_string(seed) + " mode " + std::to_string(mode) +
                                      (compress ? " compressed" : ""));
            }
        }
    }
}

// Whatever the last walk reports done is overwritten before it goes on: the
// records must not change. Fine clocks take a light walk first.
TEST(DecodeStreamedTest, OldBytesReportedDoneAreNotReadAgain) {
    testing::CaptureTempDir dir;
    for (const uint32_t mode : {1u, 3u}) {
        sim::GenOptions options;
        options.kernelVersion = 0x401;
        options.clockMode = mode;
        options.records = 100000;
        const std::string path = dir.File("old.kvo");
        ASSERT_TRUE(sim::GenerateCapture(options, path).ok);
        const std::vector<uint8_t> bytes = FileBytes(path);
        const CaptureFile capture = ParseCapture(bytes, path);
        ASSERT_EQ(capture.outcome, CaptureOutcome::kRead);
        const DecodeSettings settings =
            DecodeSettings::FromCapture(capture.config, capture.kernelVersion,
                                        capture.tracelensVersion, capture.fileRecordCount);
        // Reference records, decoded through the same streaming path from the untouched capture
        // bytes.
        const std::vector<EventRecord> expected = DecodeToSink(settings, capture.raw).records;
        ASSERT_GT(expected.size(), 90000u);

        // A mutable copy. The decoder's span points into this vector, so a fill done inside the
        // callback changes bytes the decoder could still read.
        std::vector<uint8_t> raw(capture.raw.begin(), capture.raw.end());
        std::vector<EventRecord> got;
        std::vector<std::size_t> reports;
        // Coarse clocks start overwriting from the first report. Fine clocks start once a report
        // goes backwards, which marks the start of the second walk.
        bool lastWalk = mode == 3;
        DecodedEvents out;
        DecodeEventBuffer(
            settings, raw, nullptr,
            [&got](std::span<EventRecord> block) {
                got.insert(got.end(), block.begin(), block.end());
            },
            out,
            [&](std::size_t done) {
                // A report may never point past the end of the buffer.
                ASSERT_LE(done, raw.size());
                if (!reports.empty() && done < reports.back())
                    lastWalk = true;
                reports.push_back(done);
                // From the last walk on, every byte reported done becomes 0xA5. If the decoder
                // read any of them again, the records would differ from the expected ones.
                if (lastWalk)
                    std::fill(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(done),
                              uint8_t{0xA5});
            });
        EXPECT_TRUE(lastWalk) << "mode " << mode;
        // More than three reports means the overwriting happens in the middle of decoding, not
        // only at the end.
        EXPECT_GT(reports.size(), 3u) << "mode " << mode;
        EXPECT_TRUE(got == expected) << "mode " << mode;
    }
}

}  // namespace
}  // namespace kvo
