// The decoder's "bytes done" reports: a buffer's leading bytes it reports as
// done are never read again, so a caller may give their memory back.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "capture_temp_dir.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/capture_file.h"
#include "viewer/capture/decode_event_buffer.h"

namespace kvo {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<EventRecord> Decode(const DecodeSettings& settings,
                                std::span<const uint8_t> raw,
                                const BytesDoneHook& done) {
    std::vector<EventRecord> all;
    DecodedEvents out;
    DecodeEventBuffer(
        settings, raw, nullptr,
        [&all](std::span<EventRecord> block) { all.insert(all.end(), block.begin(), block.end()); },
        out, done);
    return all;
}

// Once the second walk reports, everything it calls done is overwritten with
// words that are no record: the records must not change.
TEST(DecodeBytesDoneTest, BytesReportedDoneAreNotReadAgain) {
    testing::CaptureTempDir dir;
    sim::GenOptions options;
    options.records = 200000;
    options.wrap = true;
    const std::string path = dir.File("capture.kvo");
    ASSERT_TRUE(sim::GenerateCapture(options, path).ok);
    const std::vector<uint8_t> bytes = FileBytes(path);
    const CaptureFile capture = ParseCapture(bytes, path);
    ASSERT_EQ(capture.outcome, CaptureOutcome::kRead);
    const DecodeSettings settings = DecodeSettings::FromCapture(
        capture.config, capture.kernelVersion, capture.tracelensVersion, capture.fileRecordCount);
    const std::vector<EventRecord> expected = Decode(settings, capture.raw, {});
    ASSERT_GT(expected.size(), 150000u);

    std::vector<uint8_t> raw(capture.raw.begin(), capture.raw.end());
    std::vector<std::size_t> reports;
    bool secondWalk = false;
    const std::vector<EventRecord> got = Decode(settings, raw, [&](std::size_t done) {
        ASSERT_LE(done, raw.size());
        if (!reports.empty() && done < reports.back())
            secondWalk = true;
        reports.push_back(done);
        if (secondWalk)
            std::fill(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(done), uint8_t{0xFF});
    });
    EXPECT_TRUE(secondWalk);
    EXPECT_GT(reports.size(), 10u);  // both walks report as they go
    EXPECT_EQ(reports.back(), raw.size());
    EXPECT_TRUE(got == expected);
}

}  // namespace
}  // namespace kvo
