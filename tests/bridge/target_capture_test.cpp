// A capture taken from target memory: the simulated image of every kernel
// release gives back, part for part, what the simulator's run left in it;
// the file reads back; a refused read fails the capture; the target is never
// written; a part can be read from a symbol of another name.
#include <gtest/gtest.h>

#include "child_process_fixture.h"
#include "tools/kvotool/bridge/target_capture.h"
#include "tools/kvotool/sim/trace_image.h"
#include "viewer/capture/event_trace.h"

namespace kvo {
namespace {

using bridge::TargetCapture;
using bridge::TargetCaptureResult;

// Kernel releases the whole suite runs against. Each value gets its own instantiation of every
// TEST_P below, so each test runs once per release.
constexpr uint32_t kKernels[] = {0x400, 0x401, 0x410, 0x420, 0x430, 0x431,
                                 0x440, 0x441, 0x500, 0x510, 0x520};

// SetUp builds a fresh simulated target for each test. image_ is the target's memory, and run_ is
// what the simulator's run left in it, which every capture is compared against.
class TargetCaptureTest : public ::testing::TestWithParam<uint32_t> {
  protected:
    void SetUp() override {
        sim::TracedTargetOptions options;
        options.kernelVersion = GetParam();
        // BuildTracedTarget returns empty text on success and an error message otherwise. ASSERT
        // stops the test before anything reads an image that was not built.
        ASSERT_EQ(sim::BuildTracedTarget(options, image_, &run_), "");
    }

    TargetCaptureResult Take(sim::TraceSymbolNames names = {}) {
        // Each call builds a new TargetCapture over the same image. A default-constructed
        // TraceSymbolNames reads each part from its default symbol, for example tl_evbuf for the
        // event buffer.
        return TargetCapture(image_, notifier_, std::move(names)).Take();
    }

    SimulatedTarget image_;
    CaptureBuilder run_;
    RecordingNotifier notifier_;
};

TEST_P(TargetCaptureTest, GivesBackWhatTheRunLeftAndReadsBack) {
    const TargetCaptureResult taken = Take();
    ASSERT_TRUE(taken.ok) << taken.error;
    const CaptureBuilder& c = taken.capture;
    EXPECT_EQ(c.kernelVersion, GetParam());
    EXPECT_EQ(c.tracelensVersion, run_.tracelensVersion);
    EXPECT_EQ(c.recordCount, run_.recordCount);
    EXPECT_EQ(c.rawBuffer, run_.rawBuffer);
    EXPECT_EQ(c.bufferStart, image_.Symbol("tl_evbuf")->address);
    // bufferEnd is inclusive: a 64-byte buffer at 0x1000 ends at 0x103F, not 0x1040.
    EXPECT_EQ(c.bufferEnd, c.bufferStart + run_.rawBuffer.size() - 1);
    EXPECT_EQ(c.printRingSize, run_.printRingSize);
    EXPECT_EQ(c.printRing, run_.printRing);
    EXPECT_EQ(c.printRingHeaderRest, run_.printRingHeaderRest);
    // Resource usage is compared only when the run left some. When the run left none, the
    // capture's field is not checked.
    if (!run_.resourceUsage.empty()) {
        EXPECT_EQ(c.resourceUsage, run_.resourceUsage);
    }
    EXPECT_EQ(c.regionTable, run_.regionTable);
    EXPECT_EQ(c.config.RegionCount(), run_.config.RegionCount());
    EXPECT_EQ(c.profileHeader, run_.profileHeader);
    EXPECT_EQ(c.config.TimerFrequency().value, run_.config.TimerFrequency().value);
    EXPECT_EQ(c.config.TimerPeriod().value, run_.config.TimerPeriod().value);
    EXPECT_EQ(c.config.TimerDirection().value, run_.config.TimerDirection().value);
    EXPECT_EQ(c.config.ClockMode().value, run_.config.ClockMode().value);
    // The kernel's own tables, through the viewer's start-up.
    EXPECT_FALSE(c.handlePairs.empty());
    EXPECT_EQ(c.handleNames.size(), c.handlePairs.size());
    // There is one more task record than tasks, which matches the unused record 0 that the builder
    // always writes.
    EXPECT_EQ(c.taskRecords.size(), c.config.NumTasks() + 1u);
    EXPECT_EQ(c.config.ConfigWord(2), 1000u) << "ticks per second from kvo_cf";
    EXPECT_TRUE(image_.Writes().empty()) << "a capture never writes to the target";

    test::TempFolder folder;
    // Writing the capture and reading it back through EventTrace shows that the viewer accepts the
    // file with its record count and raises no message.
    ASSERT_TRUE(c.WriteTo(folder.File("taken.kvo")));
    RecordingNotifier messages;
    EventTrace trace(messages);
    ASSERT_EQ(trace.ReadDataFile(folder.File("taken.kvo")), ReadStatus::kRead);
    EXPECT_EQ(trace.recordCount(), static_cast<int32_t>(run_.recordCount));
    // gtest evaluates the streamed text only when the check fails, so front() is called only when
    // at least one message exists.
    EXPECT_TRUE(messages.messages.empty()) << messages.messages.front();

    // Taken twice in a row: the handshake word was left alone.
    EXPECT_TRUE(Take().ok);
}

TEST_P(TargetCaptureTest, RefusedReadFailsTheCapture) {
    const TargetSymbol buffer = *image_.Symbol("tl_evbuf");
    // Makes four bytes in the middle of the event buffer unreadable. The error must name the
    // symbol whose read was refused.
    image_.FailReadsAt(buffer.address + buffer.size / 2, 4);
    const TargetCaptureResult refused = Take();
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("tl_evbuf"), std::string::npos) << refused.error;
}

// Where the viewer's start-up would go on with zeros, a capture stops.
TEST_P(TargetCaptureTest, RefusedReadOfTheKernelTablesFailsTheCapture) {
    const TargetSymbol table = *image_.Symbol("kvo_hti");
    // kvo_hti holds a pointer. The word read from it is the table's address, so the refused eight
    // bytes are the table itself, not the symbol's own word.
    image_.FailReadsAt(image_.PeekU32(table.address), 8);
    const TargetCaptureResult refused = Take();
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.error.find("kernel's tables"), std::string::npos) << refused.error;
}

TEST_P(TargetCaptureTest, PartIsReadFromTheSymbolItIsRenamedTo) {
    const TargetSymbol ring = *image_.Symbol("tl_print_ring");
    image_.RemoveSymbol("tl_print_ring");
    // The ring is moved to a new name at the same address and size, so only the name lookup
    // differs between the two takes.
    image_.DefineSymbol("app_print_ring", ring.address, ring.size);
    // A missing default symbol does not stop this take; the ring simply comes back empty.
    EXPECT_TRUE(Take().capture.printRing.empty()) << "no ring under the default name";
    sim::TraceSymbolNames names;
    // Override takes "role=symbol" and returns empty text when it accepts the entry.
    ASSERT_EQ(names.Override("print-ring=app_print_ring"), "");
    const TargetCaptureResult renamed = Take(names);
    ASSERT_TRUE(renamed.ok) << renamed.error;
    EXPECT_EQ(renamed.capture.printRing, run_.printRing);
}

// The name uses the parameter in decimal, so 0x400 becomes "v1024".
INSTANTIATE_TEST_SUITE_P(EveryKernel,
                         TargetCaptureTest,
                         ::testing::ValuesIn(kKernels),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

TEST(TraceSymbolNamesTest, OverridesByRoleOnly) {
    sim::TraceSymbolNames names;
    EXPECT_EQ(names.Name(sim::TraceRole::kEventBuffer), "tl_evbuf");
    EXPECT_EQ(names.Override("event-buffer=trace_buf"), "");
    EXPECT_EQ(names.Name(sim::TraceRole::kEventBuffer), "trace_buf");
    EXPECT_NE(names.Override("no-such-role=x"), "");
    EXPECT_NE(names.Override("event-buffer"), "");
    EXPECT_NE(names.Override("event-buffer="), "");
    // Besides unknown roles, a missing "=" and an empty name, Override also refuses a name of 79
    // characters.
    EXPECT_NE(names.Override("profile=" + std::string(79, 'a')), "");
}

}  // namespace
}  // namespace kvo
