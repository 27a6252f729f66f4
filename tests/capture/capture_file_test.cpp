// The byte parser of captured data files: an immutable capture with a list of
// diagnostics in order, read straight from bytes; the same result as reading
// the file, whether mapped or fed through a pipe.

#include "viewer/capture/capture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "capture_temp_dir.h"
#include "pipe_writer.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

using Code = CaptureDiagnosticCode;
using Severity = DiagnosticSeverity;

constexpr uint32_t H = CaptureBuilder::HeaderWord(0, 0);

// A small current capture with records, a print ring, tables, a region and
// profile frames.
CaptureBuilder SmallCapture() {
    CaptureBuilder b;
    b.AddRecord({H | CaptureBuilder::HeaderWord(9, 4), 100, 0x1001, 0x18});
    b.AddRecord({CaptureBuilder::HeaderWord(7, 5), 0x1001, 0x22, 7, 150});
    b.AddRecord({CaptureBuilder::HeaderWord(8, 5), 160, 0x1001, 0, 1});
    b.printRingSize = 128;
    b.printRing.assign(132, 5);
    b.AddHandle(0x1001, 0x3000, "TaskOne");
    b.AddTask(0x1001, "TaskOne", 11);
    b.AddRegion(std::vector<uint8_t>(96, 3));
    b.EnableProfile(3, 2, 100, 10);
    b.profileCounters.assign(3 * 6, 9);
    return b;
}

const std::string kPath = "dir/data.kvo";

std::string StructureSizesText() {
    return "TracelensError: Please capture new data from the target\n  Structure sizes in " +
           std::filesystem::absolute(kPath).string() + " does not match Chronoscope.exe";
}

const char kVersionText[] =
    "TracelensError: Data file version mismatch. Expected:520 Received:600  RUD should work, "
    "but could be unstable.";
const char kUsageText[] =
    "Structure sizes do not match.\nPlease capture new data from the target.\nThe Resource "
    "Usage Window will not display correctly";
const char kOlder120Text[] =
    "Older data file version 120\nThe Error Window will not display correctly";
const char kTraceBufText[] =
    "TracelensError: Please capture new data from the target\n  traceBufSize size in "
    "dir/data.kvo does not match Chronoscope.exe";
const char kReadFailedText[] =
    " Failed to read the event buffer data file (data.kvo)\r\n Usually caused by a RUD version "
    "mismatch \r\n Please close RUD";

TEST(CaptureFileTest, FieldsComeFromTheBytesAndTheBufferIsAView) {
    const CaptureBuilder b = SmallCapture();
    const std::vector<uint8_t> bytes = b.Build();
    const CaptureFile c = ParseCapture(bytes, kPath);
    EXPECT_EQ(c.outcome, CaptureOutcome::kRead);
    EXPECT_EQ(c.reached, CaptureStage::kProfile);
    EXPECT_TRUE(c.diagnostics.empty());
    EXPECT_FALSE(c.wantedMore);
    EXPECT_EQ(c.fileRecordCount, 3u);
    EXPECT_EQ(c.recordCapacity, 3u);
    // The raw buffer is the file's own bytes, right after the 32-byte header.
    EXPECT_EQ(c.raw.data(), bytes.data() + 28);
    EXPECT_EQ(c.raw.size(), b.rawBuffer.size());
    EXPECT_EQ(c.configBytes.data(), bytes.data() + 32 + b.rawBuffer.size());
    EXPECT_EQ(c.configBytes.size(), KernelConfigRecord::kSize);
    EXPECT_TRUE(c.printRingPresent);
    EXPECT_EQ(c.printRing.size(), 136u);
    EXPECT_EQ(c.tables.handlePairs.size(), 1u);
    EXPECT_EQ(c.regionCount, 1u);
    EXPECT_EQ(c.profile.counters, b.profileCounters);
}

// Every problem the reader reports, with what it makes of the file.
TEST(CaptureFileTest, DiagnosticsInTheOrderMet) {
    struct Case {
        const char* name;
        void (*apply)(CaptureBuilder&);
        CaptureOutcome outcome;
        std::vector<CaptureDiagnostic> expected;
    };
    const std::vector<Case> cases = {
        {"newer version, odd usage size",
         [](CaptureBuilder& b) {
             b.dataFileVersion = 600;
             b.resourceUsageSize = 400;
         },
         CaptureOutcome::kRead,
         {{Code::kVersionMismatch, Severity::kWarning, kVersionText},
          {Code::kResourceUsageSize, Severity::kWarning, kUsageText}}},
        {"version 120 with an odd record",
         [](CaptureBuilder& b) {
             b.dataFileVersion = 120;
             b.configSize = 2000;
         },
         CaptureOutcome::kRead,
         {{Code::kOlderVersion120, Severity::kWarning, kOlder120Text}}},
        {"odd record size",
         [](CaptureBuilder& b) {
             b.dataFileVersion = 600;
             b.configSize = 4000;
         },
         CaptureOutcome::kRejected,
         {{Code::kVersionMismatch, Severity::kWarning, kVersionText},
          {Code::kStructureSizes, Severity::kError, StructureSizesText()}}},
        {"old buffer not whole records",
         [](CaptureBuilder& b) {
             b.kernelVersion = 0x401;
             b.AddOldRecord(1, 0, 10, 0x1001, 0x18);
             b.AddRawWords({1, 2});
         },
         CaptureOutcome::kRejected,
         {{Code::kTraceBufSize, Severity::kError, kTraceBufText}}},
    };
    for (const Case& c : cases) {
        CaptureBuilder b = SmallCapture();
        c.apply(b);
        const CaptureFile capture = ParseCapture(b.Build(), kPath);
        EXPECT_EQ(capture.outcome, c.outcome) << c.name;
        EXPECT_EQ(capture.diagnostics, c.expected) << c.name;
    }
}

// A read error after the bytes fails the first field that needs more; without
// one, what is missing reads as zeros.
TEST(CaptureFileTest, ReadErrorEndsTheParseWhereMoreIsNeeded) {
    const std::vector<uint8_t> whole = SmallCapture().Build();
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{6}, std::size_t{40}, whole.size() - 8}) {
        const std::span<const uint8_t> bytes(whole.data(), cut);
        const CaptureFile failed = ParseCapture(bytes, kPath, KernelConfigRecord{}, true);
        EXPECT_EQ(failed.outcome, CaptureOutcome::kReadFailure) << cut;
        EXPECT_EQ(failed.diagnostics, (std::vector<CaptureDiagnostic>{
                                          {Code::kReadFailed, Severity::kFatal, kReadFailedText}}))
            << cut;
        const CaptureFile short_ = ParseCapture(bytes, kPath);
        EXPECT_TRUE(short_.wantedMore) << cut;
        EXPECT_NE(short_.outcome, CaptureOutcome::kReadFailure) << cut;
    }
    // The whole file needs nothing more, so an error after it changes nothing.
    EXPECT_EQ(ParseCapture(whole, kPath, KernelConfigRecord{}, true).outcome,
              CaptureOutcome::kRead);
}

class CaptureFileReadTest : public ::testing::Test {
  protected:
    testing::CaptureTempDir dir;
};

// The same capture read from bytes, from a mapped file and from a pipe (read
// on only as far as needed): the same fields, records and messages.
TEST_F(CaptureFileReadTest, BytesFileAndPipeReadAlike) {
    CaptureBuilder b = SmallCapture();
    b.dataFileVersion = 600;  // one message
    // A buffer larger than the first piece read from a pipe.
    for (uint32_t i = 0; i < 20000; ++i)
        b.AddRecord({CaptureBuilder::HeaderWord(9, 4), 200 + i, 0x1001, 0x10});
    const std::vector<uint8_t> bytes = b.Build();
    const std::string file = dir.Write(b);
    const std::string fifo = dir.File("pipe.kvo");
    testing::PipeWriter writer(fifo, bytes);
    ASSERT_TRUE(writer.ok());

    RecordingNotifier fromBytesNotes;
    EventTrace fromBytes(fromBytesNotes);
    ASSERT_EQ(fromBytes.ReadBytes(bytes, file), ReadStatus::kRead);

    RecordingNotifier fromFileNotes;
    EventTrace fromFile(fromFileNotes);
    ASSERT_EQ(fromFile.ReadDataFile(file), ReadStatus::kRead);

    RecordingNotifier fromPipeNotes;
    EventTrace fromPipe(fromPipeNotes);
    const ReadStatus pipeStatus = fromPipe.ReadDataFile(fifo);
    writer.Join();
    ASSERT_EQ(pipeStatus, ReadStatus::kRead);

    for (const EventTrace* t : {&fromFile, &fromPipe}) {
        EXPECT_TRUE(t->records() == fromBytes.records());
        EXPECT_EQ(t->recordCount(), 20003);
        EXPECT_TRUE(std::ranges::equal(t->RawBuffer(), fromBytes.RawBuffer()));
        EXPECT_EQ(t->config(), fromBytes.config());
        EXPECT_EQ(t->profile().counters, fromBytes.profile().counters);
        EXPECT_EQ(t->Diagnostics(), fromBytes.Diagnostics());
    }
    const std::vector<std::string> shown = {kVersionText};
    EXPECT_EQ(fromBytesNotes.messages, shown);
    EXPECT_EQ(fromFileNotes.messages, shown);
    EXPECT_EQ(fromPipeNotes.messages, shown);
}

// A read that keeps no copy holds the file only while it reads.
TEST_F(CaptureFileReadTest, OpenedCaptureHoldsTheFileUntilDecoded) {
    const CaptureBuilder b = SmallCapture();
    const std::string file = dir.Write(b);
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    trace.SetReadScope({.keepRawBuffer = false, .buildLines = false});
    ASSERT_EQ(trace.OpenDataFile(file), ReadStatus::kRead);
    EXPECT_TRUE(std::ranges::equal(trace.RawBuffer(), b.rawBuffer));
    EXPECT_TRUE(trace.rawCopy().empty());
    std::size_t handed = 0;
    trace.DecodeRecords([&handed](std::span<EventRecord> block) { handed += block.size(); });
    EXPECT_EQ(handed, 3u);
    EXPECT_TRUE(trace.flags().bufferDecoded);
    EXPECT_TRUE(trace.records().empty());
    EXPECT_TRUE(trace.RawBuffer().empty());
    EXPECT_GT(trace.lastTime(), trace.firstTime());
}

}  // namespace
}  // namespace kvo
