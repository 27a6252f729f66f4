// The listing handed out piece by piece: the same bytes as the list form on
// simulated captures of every kernel release, in whole-line pieces of bounded
// size, from the library and from `kvotool events`.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "capture_temp_dir.h"
#include "run_command.h"
#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_text_sources.h"
#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

using sim::GenerateCapture;
using sim::GenOptions;

// Path of the built tool; the tests that run it skip when this file does not exist.
const std::string kTool = KVO_BINARY_DIR "/tools/kvotool/kvotool";

// Each value becomes one instance of the parameterised suite, named by its decimal form (0x400
// gives "Kernel1024").
constexpr uint32_t kKernels[] = {0x400, 0x401, 0x410, 0x420, 0x430, 0x431,
                                 0x440, 0x441, 0x500, 0x510, 0x520};

// The listing joined from the list form, which holds every line.
std::string JoinedList(const EventTrace& trace, EventText& text, const EventSwitches& switches) {
    // A default scroll is passed so no scroll line is sought; false turns colours off, and only
    // each line's text is used here.
    ListingScroll scroll;
    std::string out;
    for (const TraceBufferData& d : BuildEventListing(trace, text, switches, false, scroll))
        out += d.text + "\r\n";
    return out;
}

// A simulated capture read back, with the text its listing needs.
class SimulatedCapture {
  public:
    // The read scope must be set before ReadDataFile so that a narrow read skips the raw buffer
    // and the timeline lines.
    SimulatedCapture(const GenOptions& options, const std::string& path, bool narrow = false)
        : path_(path) {
        generated_ = GenerateCapture(options, path).ok;
        if (narrow)
            trace_.SetReadScope({.keepRawBuffer = false, .buildLines = false});
        // A failed generation skips the read, so ok() is false; the text sources are still built
        // from whatever the trace holds.
        loaded_ = generated_ && Loaded(trace_.ReadDataFile(path));
        sources_ = std::make_unique<CaptureTextSources>(trace_);
        text_ = std::make_unique<EventText>(trace_, sources_->handles(), sources_->errors());
    }

    bool ok() const { return loaded_; }
    const std::string& path() const { return path_; }
    EventTrace& trace() { return trace_; }
    EventText& text() { return *text_; }

  private:
    std::string path_;
    // Declared before trace_, so the notifier is already constructed when trace_ is initialised
    // with it.
    RecordingNotifier notifier_;
    EventTrace trace_{notifier_};
    bool generated_ = false;
    bool loaded_ = false;
    // Held by pointer because both are built in the constructor body, only after the capture has
    // been read.
    std::unique_ptr<CaptureTextSources> sources_;
    std::unique_ptr<EventText> text_;
};

// The parameter is the kernel version given to the capture generator.
class EventListingStreamTest : public ::testing::TestWithParam<uint32_t> {
  protected:
    // Each test gets its own instance, so each test writes into its own temporary directory.
    testing::CaptureTempDir dir;
};

TEST_P(EventListingStreamTest, PiecesMakeTheListingOfTheListForm) {
    GenOptions options;
    options.kernelVersion = GetParam();
    options.records = 20000;
    // 20000 wrapped records give a listing long enough to need more than two pieces.
    options.wrap = true;
    SimulatedCapture c(options, dir.File("capture.kvo"));
    ASSERT_TRUE(c.ok());
    EventSwitches switches;
    switches.ssr = false;
    // Checked once with default switches and once with the SSR class hidden.
    for (const EventSwitches& s : {EventSwitches{}, switches}) {
        const std::string expected = JoinedList(c.trace(), c.text(), s);
        std::string streamed;
        int pieces = 0;
        ASSERT_TRUE(WriteEventListing(c.trace(), c.text(), s, [&](std::string_view piece) {
            // Pieces may only end at a line end, and may exceed kPieceSize by at most 512 bytes.
            EXPECT_TRUE(piece.ends_with("\r\n"));
            EXPECT_LE(piece.size(), ListingChunker::kPieceSize + 512);
            streamed += piece;
            ++pieces;
            // Returning true asks for the next piece; a false return ends the walk, as the stop
            // test shows.
            return true;
        }));
        // More than two pieces shows that the listing really was split.
        EXPECT_GT(pieces, 2);
        EXPECT_EQ(streamed, expected);
    }

    if (!std::filesystem::exists(kTool))
        GTEST_SKIP() << "kvotool not built";
    const testing::CommandResult run =
        testing::RunCommandLine("'" + kTool + "' events '" + c.path() + "' 2>/dev/null");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out == JoinedList(c.trace(), c.text(), EventSwitches{}));
}

// The listing formatted block by block as the decoder hands records over
// (what `kvotool events` runs) is the whole text of the full read, over
// several decoder blocks, with and without classes hidden.
TEST_P(EventListingStreamTest, StreamedDecodeListsLikeTheWholeText) {
    GenOptions options;
    options.kernelVersion = GetParam();
    // 3 * 16384 + 1000 = 50152 records.
    options.records = 3 * 16384 + 1000;
    options.wrap = true;
    SimulatedCapture whole(options, dir.File("capture.kvo"));
    ASSERT_TRUE(whole.ok());
    EventSwitches hidden;
    hidden.ssr = false;
    hidden.lsr = false;
    for (const EventSwitches& s : {EventSwitches{}, hidden}) {
        // The expected text comes from the full read; the streamed side opens the same file afresh
        // with a narrow scope.
        const std::string expected = EventListingText(whole.trace(), whole.text(), s);
        RecordingNotifier notifier;
        EventTrace trace(notifier);
        trace.SetReadScope({.keepRawBuffer = false, .buildLines = false});
        // The file is only opened, not read, so records reach the listing through
        // StreamEventListing.
        ASSERT_EQ(trace.OpenDataFile(whole.path()), ReadStatus::kRead);
        CaptureTextSources sources(trace);
        EventText text(trace, sources.handles(), sources.errors());
        std::string streamed;
        ASSERT_TRUE(StreamEventListing(trace, text, s, [&streamed](std::string_view piece) {
            streamed += piece;
            return true;
        }));
        EXPECT_TRUE(streamed == expected);
        // The streamed decode keeps no records, yet it ends with the same last time and
        // internal-error state as the full read.
        EXPECT_TRUE(trace.records().empty());
        EXPECT_EQ(trace.lastTime(), whole.trace().lastTime());
        EXPECT_EQ(trace.internalError(), whole.trace().internalError());
    }

    if (!std::filesystem::exists(kTool))
        GTEST_SKIP() << "kvotool not built";
    const testing::CommandResult run = testing::RunCommandLine(
        "'" + kTool + "' events --hide ssr,lsr '" + whole.path() + "' 2>/dev/null");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out == EventListingText(whole.trace(), whole.text(), hidden));
}

INSTANTIATE_TEST_SUITE_P(EveryKernel,
                         EventListingStreamTest,
                         ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return "Kernel" + std::to_string(info.param);
                         });

// The callback returns true on its first call (1 < 2) and false on its second (2 < 2), so the walk
// must stop after exactly two calls and return false.
TEST(EventListingStreamStopTest, ARefusedPieceEndsTheWalk) {
    testing::CaptureTempDir dir;
    GenOptions options;
    options.records = 20000;
    SimulatedCapture c(options, dir.File("capture.kvo"));
    ASSERT_TRUE(c.ok());
    int calls = 0;
    EXPECT_FALSE(WriteEventListing(c.trace(), c.text(), EventSwitches{},
                                   [&calls](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

// kvotool reads with a narrower scope: the same records and listing, without
// the raw buffer and the timeline lines.
TEST(EventListingStreamStopTest, AListingReadKeepsOnlyTheRecords) {
    testing::CaptureTempDir dir;
    GenOptions options;
    options.records = 5000;
    SimulatedCapture full(options, dir.File("full.kvo"));
    // The same options produce the same records; only the narrow read scope differs.
    SimulatedCapture narrow(options, dir.File("narrow.kvo"), true);
    ASSERT_TRUE(full.ok() && narrow.ok());
    EXPECT_FALSE(full.trace().RawBuffer().empty());
    EXPECT_FALSE(full.trace().lines().empty());
    EXPECT_TRUE(narrow.trace().RawBuffer().empty());
    EXPECT_TRUE(narrow.trace().lines().empty());
    EXPECT_TRUE(narrow.trace().records() == full.trace().records());
    EXPECT_EQ(narrow.trace().recordCount(), full.trace().recordCount());
    EXPECT_TRUE(EventListingText(narrow.trace(), narrow.text(), EventSwitches{}) ==
                EventListingText(full.trace(), full.text(), EventSwitches{}));
}

// A capture without records lists the two no-events lines, streamed too.
TEST(EventListingStreamStopTest, StreamedCaptureWithoutRecords) {
    testing::CaptureTempDir dir;
    // A default CaptureBuilder writes a capture that holds no records.
    const std::string file = dir.Write(CaptureBuilder{});
    RecordingNotifier notifier;
    EventTrace trace(notifier);
    ASSERT_EQ(trace.OpenDataFile(file), ReadStatus::kRead);
    CaptureTextSources sources(trace);
    EventText text(trace, sources.handles(), sources.errors());
    std::string streamed;
    ASSERT_TRUE(StreamEventListing(trace, text, EventSwitches{}, [&streamed](std::string_view p) {
        streamed += p;
        return true;
    }));
    // Both no-events lines come out, each ending in CRLF, whatever the switches are.
    EXPECT_EQ(streamed, std::string(kNoEventsLine1) + "\r\n" + kNoEventsLine2 + "\r\n");
}

}  // namespace
}  // namespace kvo
