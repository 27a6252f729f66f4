/*
 * Checks that EventTrace::ReadDataFile reads capture files written by CaptureBuilder into a
 * temporary folder. The tests cover every field of a full file, layouts that change with data-file
 * and kernel versions, size checks that warn or refuse, caps on handle, region and ring counts,
 * truncated files, and oversized counts. The fixture's Read resets the trace before each read,
 * because a second ReadDataFile without ResetCapture leaves the loaded capture in place.
 * RecordingNotifier collects the messages the reader raises, and the tests compare them word for
 * word. Most tests start from FullCapture and change one field.
 */
#include "viewer/capture/event_trace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "capture_temp_dir.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

using testing::CaptureTempDir;

constexpr uint32_t H = CaptureBuilder::HeaderWord(0, 0);

// Gives each seed its own byte sequence so copied sections can be told apart. For example,
// Pattern(3, 3) is {3, 10, 17}, with the bytes wrapping modulo 256.
std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

// A capture with every optional field present.
CaptureBuilder FullCapture() {
    // Three records, a 128-byte print ring given as 132 bytes, three handles, two tasks, 480 usage
    // bytes, two 96-byte regions and 3 x 7 profile counters.
    CaptureBuilder b;
    b.tracelensVersion = 0x48;
    b.bufferStart = 0x20000000;
    b.bufferEnd = 0x20000100;
    b.AddRecord({H | CaptureBuilder::HeaderWord(9, 4), 100, 0x1001, 0x18});
    b.AddRecord({CaptureBuilder::HeaderWord(7, 5), 0x1001, 0x22, 7, 150});
    b.AddRecord({CaptureBuilder::HeaderWord(8, 5), 160, 0x1001, 0, 1});
    b.printRingSize = 128;
    b.printRingHeaderRest = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    b.printRing = Pattern(132, 3);
    b.AddHandle(0x1001, 0x3000, "TaskOne");
    b.AddHandle(0x1002, 0x3010, "TaskTwo");
    b.AddHandle(0x2001, 0x3020, "Sem");
    b.AddTask(0x1001, "TaskOne", 11);
    b.AddTask(0x1002, "TaskTwo", 22);
    b.resourceUsage = Pattern(480, 9);
    b.AddRegion(Pattern(96, 1));
    b.AddRegion(Pattern(96, 2));
    b.EnableProfile(3, 2, 100, 10);
    b.profileCounters.resize(3 * 7);
    // The counters run 1..21, so any reordering or shift shows up in the comparison.
    std::iota(b.profileCounters.begin(), b.profileCounters.end(), 1u);
    return b;
}

class EventTraceTest : public ::testing::Test {
  protected:
    ReadStatus Read(const CaptureBuilder& b) {
        // The reset is needed because without it a second read keeps the earlier capture, as
        // SecondReadWithoutResetDoesNothing shows.
        trace.ResetCapture();
        return trace.ReadDataFile(dir.Write(b));
    }

    CaptureTempDir dir;
    RecordingNotifier notifier;
    EventTrace trace{notifier};
};

TEST_F(EventTraceTest, ReadsEveryFieldOfACurrentFile) {
    const CaptureBuilder b = FullCapture();
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_TRUE(notifier.messages.empty());

    EXPECT_EQ(trace.kernelVersion(), 0x520u);
    EXPECT_EQ(trace.tracelensVersion(), 0x48u);
    EXPECT_EQ(trace.dataFileVersion(), 520u);
    EXPECT_EQ(trace.fileRecordCount(), 3u);
    EXPECT_EQ(trace.bufferStart(), 0x20000000u);
    EXPECT_EQ(trace.bufferEnd(), 0x20000100u);
    EXPECT_EQ(trace.bufferByteCount(), b.rawBuffer.size());
    EXPECT_EQ(std::vector<uint8_t>(trace.RawBuffer().begin(), trace.RawBuffer().end()),
              b.rawBuffer);
    // The trace's raw copy is 24 bytes longer than the record buffer.
    EXPECT_EQ(trace.rawCopy().size(), b.rawBuffer.size() + 24);
    EXPECT_EQ(trace.recordCapacity(), 3u);

    EXPECT_EQ(trace.configSize(), 4044u);
    KernelConfigRecord expected = b.config;
    EXPECT_EQ(trace.config(), expected);

    EXPECT_TRUE(trace.flags().printRingPresent);
    EXPECT_EQ(trace.printRingSize(), 128u);
    // The twelve bytes of printRingHeaderRest land at header indexes 4..15.
    EXPECT_EQ(trace.printRingHeader()[4], 1);
    EXPECT_EQ(trace.printRingHeader()[15], 12);
    ASSERT_EQ(trace.printRing().size(), 136u);
    EXPECT_TRUE(std::equal(b.printRing.begin(), b.printRing.end(), trace.printRing().begin()));
    // The trace's copy is 136 bytes, the size plus 8. Byte 132 is zero, past the 132 bytes the
    // file supplied.
    EXPECT_EQ(trace.printRing()[132], 0);

    ASSERT_EQ(trace.tables().handlePairs.size(), 3u);
    EXPECT_EQ(trace.tables().handlePairs[1], (HandlePair{0x1002, 0x3010}));
    EXPECT_EQ(trace.tables().NameAt(2), "Sem");
    // Two tasks give three records: index 0 stays empty and the tasks fill 1 and 2.
    ASSERT_EQ(trace.tables().taskRecords.size(), 3u);
    EXPECT_EQ(trace.tables().TaskAddressAt(0), 0u);
    EXPECT_EQ(trace.tables().TaskAddressAt(2), 0x1002u);
    EXPECT_EQ(trace.tables().TaskNameAt(1), "TaskOne");
    EXPECT_EQ(trace.tables().taskWords, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(trace.tables().taskRecordCount, 2u);

    EXPECT_EQ(trace.resourceUsageSize(), 480u);
    EXPECT_TRUE(
        std::equal(b.resourceUsage.begin(), b.resourceUsage.end(), trace.resourceUsage().begin()));

    EXPECT_EQ(trace.regionCount(), 2u);
    EXPECT_EQ(trace.regionTable(), b.regionTable);
    EXPECT_FALSE(trace.regionTableChecked());

    EXPECT_TRUE(trace.profile().ready);
    EXPECT_EQ(trace.profile().frameCount, 2u);
    EXPECT_EQ(trace.profile().columns, 7u);
    EXPECT_EQ(trace.profile().counters, b.profileCounters);
    EXPECT_EQ(trace.profile().header, b.profileHeader);

    EXPECT_TRUE(trace.flags().dataLoaded);
    EXPECT_TRUE(trace.flags().bufferDecoded);
    EXPECT_TRUE(trace.flags().timelineBuilt);
    // A capture with records is not fitted to the view on load, while the empty capture in the
    // next test is.
    EXPECT_FALSE(trace.flags().viewFitted);
    EXPECT_EQ(trace.currentDataFile(), dir.File("data.kvo"));
}

TEST_F(EventTraceTest, EmptyCaptureLoadsWithoutEvents) {
    CaptureBuilder b;
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_TRUE(trace.flags().dataLoaded);
    EXPECT_TRUE(trace.flags().bufferDecoded);
    EXPECT_TRUE(trace.flags().viewFitted);
    EXPECT_TRUE(trace.flags().timelineBuilt);
    EXPECT_EQ(trace.recordCount(), 0);
    EXPECT_EQ(trace.firstTime(), 0.0);
    EXPECT_EQ(trace.lastTime(), 0.0);
    EXPECT_TRUE(trace.RawBuffer().empty());
}

TEST_F(EventTraceTest, RecordCountZeroSkipsTheBufferBytes) {
    // With N = 0 field 8 is absent even when S is not 0.
    CaptureBuilder b = FullCapture();
    b.recordCount = 0;
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_TRUE(trace.RawBuffer().empty());
    // The first name still reads correctly, so skipping the buffer bytes leaves later sections at
    // the right offsets.
    EXPECT_EQ(trace.tables().NameAt(0), "TaskOne");
    EXPECT_EQ(trace.profile().counters, b.profileCounters);
}

TEST_F(EventTraceTest, DataFileVersions) {
    struct Case {
        uint32_t version;
        bool warns;
    };
    // Versions up to 520 read quietly. Newer ones warn once and still load. The int cast prints
    // 0xFFFFFFFF as -1.
    const Case cases[] = {{520, false}, {519, false}, {420, false},
                          {121, false}, {521, true},  {0xFFFFFFFF, true}};
    for (const Case& c : cases) {
        notifier.messages.clear();
        CaptureBuilder b = FullCapture();
        b.dataFileVersion = c.version;
        ASSERT_EQ(Read(b), ReadStatus::kRead) << c.version;
        if (c.warns) {
            ASSERT_EQ(notifier.messages.size(), 1u) << c.version;
            EXPECT_EQ(notifier.messages[0],
                      "TracelensError: Data file version mismatch. Expected:520 Received:" +
                          std::to_string(static_cast<int>(c.version)) +
                          "  RUD should work, but could be unstable.");
        } else {
            EXPECT_TRUE(notifier.messages.empty()) << c.version;
        }
        EXPECT_EQ(trace.profile().counters, b.profileCounters) << c.version;
    }
}

TEST_F(EventTraceTest, OlderVersionTakesHandleCountFromConfigWord14) {
    CaptureBuilder b = FullCapture();
    b.dataFileVersion = 419;
    // Version 419 takes the handle count from the old config word, 2 rather than 3, and stores it
    // back so HandleTableCount reads 2.
    b.config.SetOldHandleTableCount(2);
    b.config.SetHandleTableCount(3);
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_EQ(trace.tables().handlePairs.size(), 2u);
    EXPECT_EQ(trace.config().HandleTableCount(), 2u);
    EXPECT_EQ(trace.tables().taskWords, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(trace.profile().counters, b.profileCounters);
}

TEST_F(EventTraceTest, Version100CarriesOneTaskRecordLess) {
    CaptureBuilder b = FullCapture();
    // Version 100 files hold one task record fewer. Their two records land at indexes 0 and 1
    // instead of 1 and 2 as in a current file.
    b.dataFileVersion = 100;
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    ASSERT_EQ(trace.tables().taskRecords.size(), 3u);
    // The file's records fill from index 0; the last one stays empty.
    EXPECT_EQ(trace.tables().TaskAddressAt(1), 0x1001u);
    EXPECT_EQ(trace.tables().TaskAddressAt(2), 0u);
    EXPECT_EQ(trace.tables().taskWords, (std::vector<uint32_t>{11, 22}));
    EXPECT_EQ(trace.profile().counters, b.profileCounters);
}

TEST_F(EventTraceTest, HandleCountIsCappedAt2000AndStoredBack) {
    CaptureBuilder b = FullCapture();
    // 2500 is above the cap: both tables hold 2000 entries, the config reports 2000, and the task
    // names after the handles still read correctly.
    b.config.SetHandleTableCount(2500);
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_EQ(trace.tables().handlePairs.size(), 2000u);
    EXPECT_EQ(trace.tables().handleNames.size(), 2000u);
    EXPECT_EQ(trace.config().HandleTableCount(), 2000u);
    EXPECT_EQ(trace.tables().TaskNameAt(2), "TaskTwo");
    EXPECT_EQ(trace.profile().counters, b.profileCounters);
}

TEST_F(EventTraceTest, ConfigRecordSizes) {
    // 3000-byte records fill offsets 0..2999; the rest keeps its values.
    CaptureBuilder b = FullCapture();
    b.configSize = 3000;
    b.config.SetBuildFlags(0x1234);  // beyond 3000: not in the file
    // A value set in the live configuration before the read survives, because the 3000-byte record
    // does not reach it.
    trace.LiveConfig().SetBuildFlags(0xBEEF);
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(trace.config().BuildFlags(), 0xBEEFu);
    EXPECT_EQ(trace.config().NumTasks(), 2u);
    EXPECT_EQ(trace.profile().counters, b.profileCounters);

    // Any other size is refused, naming the file's full path.
    b.configSize = 4000;
    ASSERT_EQ(Read(b), ReadStatus::kRejected);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "TracelensError: Please capture new data from the target\n  Structure sizes in " +
                  std::filesystem::absolute(dir.File("data.kvo")).string() +
                  " does not match Chronoscope.exe");
    EXPECT_FALSE(trace.flags().dataLoaded);

    // Version 120 files warn and go on with the stated size.
    for (uint32_t size : {4100u, 2000u}) {
        notifier.messages.clear();
        b.dataFileVersion = 120;
        b.configSize = size;
        ASSERT_EQ(Read(b), ReadStatus::kRead);
        ASSERT_EQ(notifier.messages.size(), 1u);
        EXPECT_EQ(notifier.messages[0],
                  "Older data file version 120\nThe Error Window will not display correctly");
        EXPECT_EQ(trace.configSize(), size);
        EXPECT_EQ(trace.tables().taskRecordCount, 2u);  // word 10 read or kept
    }
}

TEST_F(EventTraceTest, RejectedFileStillReplacesVersions) {
    CaptureBuilder b;
    b.kernelVersion = 0x441;
    b.tracelensVersion = 7;
    // A 12-byte config record is refused, yet the kernel and tracelens versions from the file
    // still replace the trace's values.
    b.configSize = 12;
    ASSERT_EQ(Read(b), ReadStatus::kRejected);
    EXPECT_EQ(trace.kernelVersion(), 0x441u);
    EXPECT_EQ(trace.tracelensVersion(), 7u);
}

TEST_F(EventTraceTest, OldKernelNeedsWholeFixedRecords) {
    CaptureBuilder b;
    b.kernelVersion = 0x401;
    b.AddOldRecord(1, 0, 10, 0x1001, 0x18);
    b.AddOldRecord(4, 0x22, 20, 0x1001, 5);
    b.AddTask(0x1001, "Only");
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(trace.recordCapacity(), 2u);
    EXPECT_EQ(trace.tables().TaskNameAt(1), "Only");
    EXPECT_EQ(trace.resourceUsageSize(), 0u);  // no fields 18, 19, 21, 22
    EXPECT_FALSE(trace.profile().ready);

    // 47 is prime, so it cannot be a whole number of fixed records of any size above one byte, and
    // the file is refused.
    b.bufferByteCount = 47;
    b.rawBuffer.resize(47);
    ASSERT_EQ(Read(b), ReadStatus::kRejected);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "TracelensError: Please capture new data from the target\n  traceBufSize size in " +
                  dir.File("data.kvo") + " does not match Chronoscope.exe");
}

TEST_F(EventTraceTest, KernelLayoutsDecideUsageAndProfileFields) {
    for (uint32_t kernel : {0x400u, 0x40Fu, 0x410u, 0x441u, 0x520u}) {
        CaptureBuilder b = FullCapture();
        b.kernelVersion = kernel;
        b.recordCount = 0;  // no buffer: the fixed-record size check holds
        b.bufferByteCount = 0;
        // Kernels from 0x410 on carry the usage and profile sections and older ones carry neither.
        // The region table reads either way.
        const bool newer = kernel >= 0x410;
        ASSERT_EQ(Read(b), ReadStatus::kRead) << std::hex << kernel;
        EXPECT_EQ(trace.resourceUsageSize(), newer ? 480u : 0u) << std::hex << kernel;
        EXPECT_EQ(trace.profile().ready, newer) << std::hex << kernel;
        EXPECT_EQ(trace.regionTable(), b.regionTable) << std::hex << kernel;
    }
}

TEST_F(EventTraceTest, PrintRingOnlyForSizesInRange) {
    struct Case {
        uint32_t size;
        bool present;
    };
    // Sizes from 100 to 100000 inclusive are read, and 0 or anything outside is skipped.
    // printRingSize keeps the stated value either way, and the sections after the ring stay
    // aligned.
    for (const Case& c : {Case{99, false}, Case{100, true}, Case{100000, true}, Case{100001, false},
                          Case{0, false}}) {
        CaptureBuilder b = FullCapture();
        b.printRingSize = c.size;
        b.printRing = Pattern(c.size + 4, 5);
        ASSERT_EQ(Read(b), ReadStatus::kRead) << c.size;
        EXPECT_EQ(trace.flags().printRingPresent, c.present) << c.size;
        EXPECT_EQ(trace.printRing().size(), c.present ? c.size + 8 : 0u) << c.size;
        EXPECT_EQ(trace.printRingSize(), c.size);
        EXPECT_EQ(trace.tables().NameAt(0), "TaskOne") << c.size;  // still aligned
    }
}

TEST_F(EventTraceTest, ResourceUsageSizeMismatchWarnsAndStaysAligned) {
    // Each size other than 480 warns once. The first min(size, 480) bytes are kept and the rest
    // stays zero, and the region and profile sections still read correctly.
    for (uint32_t size : {0u, 400u, 600u}) {
        notifier.messages.clear();
        CaptureBuilder b = FullCapture();
        b.resourceUsageSize = size;
        b.resourceUsage = Pattern(size, 1);
        ASSERT_EQ(Read(b), ReadStatus::kRead);
        ASSERT_EQ(notifier.messages.size(), 1u) << size;
        EXPECT_EQ(notifier.messages[0],
                  "Structure sizes do not match.\nPlease capture new data from the "
                  "target.\nThe Resource Usage Window will not display correctly");
        const std::size_t kept = std::min<std::size_t>(size, 480);
        EXPECT_TRUE(std::equal(b.resourceUsage.begin(), b.resourceUsage.begin() + kept,
                               trace.resourceUsage().begin()));
        if (kept < 480) {
            EXPECT_EQ(trace.resourceUsage()[kept], 0);
        }
        EXPECT_EQ(trace.regionTable(), b.regionTable) << size;
        EXPECT_EQ(trace.profile().counters, b.profileCounters) << size;
    }
}

TEST_F(EventTraceTest, RegionTableKeepsAtMost10000Records) {
    CaptureBuilder b = FullCapture();
    b.regionTable.clear();
    // 10002 regions are written: the trace keeps 10000, stores that count back into the config,
    // and remembers the file's count.
    for (int i = 0; i < 10002; ++i)
        b.AddRegion(Pattern(96, static_cast<uint8_t>(i)));
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_EQ(trace.regionCountInFile(), 10002u);
    EXPECT_EQ(trace.regionCount(), 10000u);
    EXPECT_EQ(trace.config().RegionCount(), 10000u);
    EXPECT_EQ(trace.regionTable().size(), 10000u * 96);
    EXPECT_EQ(trace.profile().counters, b.profileCounters);
}

TEST_F(EventTraceTest, ProfileCounters) {
    // Built in and present: set up from the record, counters read.
    CaptureBuilder b = FullCapture();
    b.profileHeader[ProfileTable::kHdrCounterCount] = 99;  // recomputed, not trusted
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    // 21 is 3 x 7, worked out from the header instead of the 99 written there.
    EXPECT_EQ(trace.profile().counterCount, 21u);
    EXPECT_EQ(trace.profile().counters, b.profileCounters);

    // Present in the header, but profiling off in the record: skipped by word 4.
    b = FullCapture();
    // An empty SymbolRecord turns profiling off in the config record, so the counters are skipped.
    // frameCount is still read as 2.
    b.config.SetRunTimeControl(SymbolRecord{});
    b.profileHeader[ProfileTable::kHdrCounterCount] = 5;
    std::vector<uint8_t> bytes = b.Build();
    for (uint8_t v : {1, 2, 3})
        bytes.push_back(v);  // after the skipped counters
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_FALSE(trace.profile().ready);
    EXPECT_TRUE(trace.profile().counters.empty());
    EXPECT_EQ(trace.profile().frameCount, 2u);

    // Not present: no counters even with profiling built in.
    b = FullCapture();
    b.profileHeader[ProfileTable::kHdrPresent] = 0;
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_FALSE(trace.profile().ready);
    EXPECT_TRUE(trace.profile().counters.empty());
}

TEST_F(EventTraceTest, SecondReadWithoutResetDoesNothing) {
    CaptureBuilder b = FullCapture();
    const std::string path = dir.Write(b);
    ASSERT_EQ(trace.ReadDataFile(path), ReadStatus::kRead);
    b.kernelVersion = 0x510;
    dir.Write(b);
    // The second read reports kRead but keeps kernel 0x520 until ResetCapture lets 0x510 in.
    EXPECT_EQ(trace.ReadDataFile(path), ReadStatus::kRead);
    EXPECT_EQ(trace.kernelVersion(), 0x520u);
    trace.ResetCapture();
    EXPECT_EQ(trace.ReadDataFile(path), ReadStatus::kRead);
    EXPECT_EQ(trace.kernelVersion(), 0x510u);
}

TEST_F(EventTraceTest, ResetClearsFlagsAndPerCaptureWords) {
    CaptureBuilder empty = FullCapture();
    empty.recordCount = 0;  // a capture without records fits the view at once
    ASSERT_EQ(Read(empty), ReadStatus::kRead);
    ASSERT_TRUE(trace.flags().viewFitted);
    trace.LiveConfig().SetRegionCount(5);
    // kRecheck is cleared and the region count set before the reset; the reset puts them back to 1
    // and 0. NumTasks survives the reset.
    trace.LiveConfig().SetWord(KernelConfigRecord::kRecheck, 0);
    const uint32_t tasks = trace.config().NumTasks();
    trace.ResetCapture();
    EXPECT_FALSE(trace.flags().dataLoaded);
    EXPECT_FALSE(trace.flags().bufferDecoded);
    EXPECT_FALSE(trace.flags().timelineBuilt);
    EXPECT_FALSE(trace.flags().printRingPresent);
    EXPECT_FALSE(trace.flags().viewFitted);
    EXPECT_EQ(trace.config().RegionCount(), 0u);
    EXPECT_EQ(trace.regionCount(), 0u);
    EXPECT_TRUE(trace.regionTable().empty());
    EXPECT_EQ(trace.config().Word(KernelConfigRecord::kRecheck), 1u);
    EXPECT_EQ(trace.config().NumTasks(), tasks);
}

TEST_F(EventTraceTest, StartupModeTextTakesThePath) {
    std::string mode = "ActiveFile";
    // The trace keeps this pointer. After the read, "ActiveFile" is replaced with the file's path,
    // while "NoActiveFile" further down stays as it is.
    trace.SetStartupModeText(&mode);
    const std::string path = dir.Write(FullCapture());
    ASSERT_EQ(trace.ReadDataFile(path), ReadStatus::kRead);
    EXPECT_EQ(mode, path);

    mode = "NoActiveFile";
    trace.ResetCapture();
    ASSERT_EQ(trace.ReadDataFile(path), ReadStatus::kRead);
    EXPECT_EQ(mode, "NoActiveFile");
}

TEST_F(EventTraceTest, MissingFileAndReadError) {
    const std::string missing = dir.File("missing.kvo");
    EXPECT_EQ(trace.ReadDataFile(missing), ReadStatus::kOpenFailed);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "TracelensError: Data file could not be opened for read. Tried:\r" + missing + " ");
    EXPECT_FALSE(trace.flags().dataLoaded);
    EXPECT_EQ(trace.currentDataFile(), missing);

    // A folder opens but cannot be read.
    notifier.messages.clear();
    EXPECT_EQ(trace.ReadDataFile(dir.path()), ReadStatus::kReadError);
    ASSERT_EQ(notifier.messages.size(), 1u);
    // The message names data.kvo even though the path read was the folder.
    EXPECT_EQ(notifier.messages[0],
              " Failed to read the event buffer data file (data.kvo)\r\n Usually caused by a RUD "
              "version mismatch \r\n Please close RUD");
    EXPECT_FALSE(trace.flags().dataLoaded);
}

TEST_F(EventTraceTest, EveryTruncationLoadsWithZerosForWhatIsMissing) {
    const CaptureBuilder full = FullCapture();
    const std::size_t size = full.Build().size();
    // The test cuts at every byte of the first 64, then every 37th. Each read either loads or is
    // refused, and no table grows past the full file's size.
    for (std::size_t cut = 0; cut < size; cut += (cut < 64 ? 1 : 37)) {
        CaptureBuilder b = full;
        b.truncateAt = cut;
        const ReadStatus status = Read(b);
        ASSERT_TRUE(status == ReadStatus::kRead || status == ReadStatus::kRejected) << cut;
        EXPECT_LE(trace.RawBuffer().size(), full.rawBuffer.size());
        EXPECT_LE(trace.profile().counters.size(), full.profileCounters.size());
        EXPECT_LE(trace.tables().taskRecords.size(), 3u);
    }
    // Cut inside the handle names: the rest reads as zeros.
    CaptureBuilder b = full;
    const std::size_t namesStart =
        full.Build().size() - (480 + 4) - 2 * 96 - 56 - 21 * 4 - 4 - 2 * 4 - 3 * 80 - 3 * 24;
    // Names take 24 bytes each, so this cut keeps the first name whole and three bytes of the
    // second, and everything after reads as zero.
    b.truncateAt = namesStart + 24 + 3;
    ASSERT_EQ(Read(b), ReadStatus::kRead);
    EXPECT_EQ(trace.tables().NameAt(0), "TaskOne");
    EXPECT_EQ(trace.tables().NameAt(1), "Tas");
    EXPECT_EQ(trace.tables().NameAt(2), "");
    EXPECT_TRUE(trace.tables().taskRecords.empty());
    EXPECT_EQ(trace.tables().taskRecordCount, 0u);
    EXPECT_EQ(trace.resourceUsage()[0], 0);
    EXPECT_EQ(trace.regionTable(), std::vector<uint8_t>(2 * 96, 0));
    EXPECT_FALSE(trace.profile().ready);
}

TEST_F(EventTraceTest, OversizedCountsAreBoundedByTheFile) {
    struct Case {
        const char* name;
        void (*apply)(CaptureBuilder&);
    };
    // Each case promises far more of one count than the file holds.
    const Case cases[] = {
        {"S", [](CaptureBuilder& b) { b.bufferByteCount = 0xFFFFFFF0; }},
        {"N", [](CaptureBuilder& b) { b.recordCount = 0xFFFFFFFF; }},
        {"C",
         [](CaptureBuilder& b) {
             b.dataFileVersion = 120;
             b.configSize = 0xFFFFFFFF;
         }},
        {"R", [](CaptureBuilder& b) { b.printRingSize = 100000; }},
        {"T", [](CaptureBuilder& b) { b.config.SetNumTasks(0xFFFFFFFF); }},
        {"U", [](CaptureBuilder& b) { b.resourceUsageSize = 0xFFFFFFFF; }},
        {"M", [](CaptureBuilder& b) { b.config.SetRegionCount(0xFFFFFFFF); }},
        {"P",
         [](CaptureBuilder& b) {
             b.config.SetProfileFrameCount(0xFFFFFFFF);
             b.config.SetNumTasks(0xFFFFFFF0);
         }},
        {"P word 4",
         [](CaptureBuilder& b) {
             b.config.SetRunTimeControl(SymbolRecord{});
             b.profileHeader[ProfileTable::kHdrCounterCount] = 0xFFFFFFFF;
         }},
    };
    for (const Case& c : cases) {
        CaptureBuilder b = FullCapture();
        c.apply(b);
        b.truncateAt = 8000;  // the file holds far less than promised
        const std::size_t fileSize = b.Build().size();
        // A field promising more than the file holds swallows what follows,
        // so a later check may refuse the file; either way nothing runs away.
        const ReadStatus status = Read(b);
        EXPECT_TRUE(status == ReadStatus::kRead || status == ReadStatus::kRejected) << c.name;
        // Each bound ties a table to the bytes the file really holds, plus at most one entry of
        // slack. The region table stays under its 10000-record cap.
        EXPECT_LE(trace.rawCopy().size(), fileSize + 24) << c.name;
        EXPECT_LE(trace.recordCapacity(), fileSize / 12 + 1) << c.name;
        EXPECT_LE(trace.tables().taskRecords.size() * 80, fileSize + 80) << c.name;
        EXPECT_LE(trace.tables().taskWords.size() * 4, fileSize + 4) << c.name;
        EXPECT_LE(trace.profile().counters.size() * 4, fileSize + 4) << c.name;
        EXPECT_LE(trace.regionTable().size(), 10000u * 96) << c.name;
    }
}

}  // namespace
}  // namespace kvo
