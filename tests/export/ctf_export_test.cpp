// `kvotool export --format ctf` on captures of every kernel release, read
// back by babeltrace2: the same events, in the same order and at the same
// times as `kvotool events` lists them, with the listing's texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "viewer/platform/byte_order.h"

namespace kvo::testing {
namespace {

// The kind column of a listed line ("Task", "SSR", "Err", ...).
std::string KindColumn(const std::string& line) {
    // The kind column starts 23 characters after the first space of a listed line and runs to the
    // next space, or to the end of the line when none follows; a line too short to reach it yields
    // an empty column, which matches no class below.
    const std::size_t at = line.find(' ') + 23;
    return at < line.size() ? line.substr(at, line.find(' ', at) - at) : std::string();
}

// The event classes a kind column may stand for.
bool ClassFitsColumn(const std::string& eventClass, const std::string& column) {
    // rfind with position 0 can only match at the start, so `starts` is a prefix test; only SSR
    // classes may carry their marker anywhere in the name.
    const auto starts = [&](const char* prefix) { return eventClass.rfind(prefix, 0) == 0; };
    if (column == "Task")
        return starts("task_");
    if (column == "SSR")
        return eventClass.find("ssr_") != std::string::npos;
    if (column == "Portal")
        return starts("portal_");
    // LSR takes only enter and exit classes because `lsr_invoke` has its own column, Invk; any
    // column not named here returns false, so the assertion fails on it.
    if (column == "LSR")
        return starts("lsr_enter") || starts("lsr_exit");
    if (column == "ISR")
        return starts("isr_");
    if (column == "Invk")
        return eventClass == "lsr_invoke";
    if (column == "Err")
        return starts("error");
    if (column == "User")
        return starts("user_");
    return false;
}

// One line of babeltrace2's text output: "[seconds] (+delta) class: {...}".
struct PrintedEvent {
    // -1 marks a line that did not parse, which can never lie within the time tolerance of a
    // listed time.
    double seconds = -1.0;
    std::string eventClass;
    std::string body;
};

// For "[1.000000100] (+0.000000100) task_switch: { ... }", strtod reads 1.0000001 after the '[',
// the class is the text between the first ") " and the following ": ", and the body is everything
// after that. Without those delimiters the class stays empty.
PrintedEvent ParsePrinted(const std::string& line) {
    PrintedEvent e;
    if (line.empty() || line[0] != '[')
        return e;
    e.seconds = std::strtod(line.c_str() + 1, nullptr);
    const std::size_t close = line.find(") ");
    const std::size_t colon = line.find(": ", close);
    if (close == std::string::npos || colon == std::string::npos)
        return e;
    e.eventClass = line.substr(close + 2, colon - close - 2);
    e.body = line.substr(colon + 2);
    return e;
}

// The printed value of a string field `name = "..."`.
std::string StringField(const std::string& body, const std::string& name) {
    const std::string key = " " + name + " = \"";
    const std::size_t at = body.find(key);
    if (at == std::string::npos)
        return "<none>";
    const std::size_t from = at + key.size();
    return body.substr(from, body.find("\", ", from) - from);
}

class CtfExport : public ::testing::Test {
  protected:
    // A failed ASSERT in SetUp skips the test body, so a missing tool makes every test here fail
    // at this point.
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(kKvotool)) << "kvotool not built";
        ASSERT_EQ(RunTool(dir, "babeltrace2 --version").exitCode, 0)
            << "babeltrace2 is missing (./run installs it)";
    }

    ToolRun Export(const std::string& capture, const std::string& out) {
        return RunTool(
            dir, Quote(kKvotool) + " export " + Quote(capture) + " --format ctf -o " + Quote(out));
    }

    // Each test gets its own temporary folder; the capture, the trace and RunTool's transient
    // stderr file all live in it.
    CaptureTempDir dir;
};

class CtfEveryKernel : public CtfExport, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CtfEveryKernel, BabeltraceReadsTheListing) {
    // Each kernel gets a 3000-record capture whose seed is the kernel value, so every run reads
    // the same events.
    const std::string capture = SimulatedCapture(dir, GetParam(), 3000);
    ASSERT_FALSE(capture.empty());
    const std::string trace = dir.File("trace");
    const ToolRun exported = Export(capture, trace);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    // A successful export must not write anything to standard error.
    EXPECT_EQ(exported.err, "");

    const ToolRun listing = RunTool(dir, Quote(kKvotool) + " events " + Quote(capture));
    ASSERT_EQ(listing.exitCode, 0);
    const std::vector<std::string> listed = Lines(listing.out);
    // --clock-seconds makes babeltrace2 print absolute seconds in the brackets, which is what
    // ParsePrinted reads and compares with the listing's first column.
    const ToolRun read = RunTool(dir, "babeltrace2 --clock-seconds " + Quote(trace));
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const std::vector<std::string> printed = Lines(read.out);
    // Equal counts let index i pair the i-th listed event with the i-th printed one, so the checks
    // below test order as well as content.
    ASSERT_EQ(printed.size(), listed.size());

    int prints = 0;
    int errors = 0;
    int returns = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string& line = listed[i];
        const PrintedEvent e = ParsePrinted(printed[i]);
        SCOPED_TRACE(line + "\n" + printed[i]);
        // The listing shows "%.7f" seconds; the clock counts nanoseconds.
        ASSERT_LE(std::fabs(e.seconds - std::strtod(line.c_str(), nullptr)), 0.5e-7 + 1e-9);
        ASSERT_TRUE(ClassFitsColumn(e.eventClass, KindColumn(line))) << e.eventClass;
        // Texts are the listing's own.
        const std::size_t tailAt = line.find(' ') + 23;
        // The tails are fixed offsets into the listing: a print's text starts 30 characters after
        // the kind column, an error's 7 after it, and a result follows " return=".
        if (e.eventClass == "user_print") {
            EXPECT_EQ(StringField(e.body, "text"), line.substr(tailAt + 30));
            ++prints;
        } else if (e.eventClass.rfind("error", 0) == 0) {
            EXPECT_EQ(StringField(e.body, "error"), line.substr(tailAt + 7));
            ++errors;
        } else if (e.eventClass.find("return") != std::string::npos) {
            EXPECT_EQ(StringField(e.body, "result"), line.substr(line.find(" return=") + 8));
            ++returns;
        }
    }
    // These counts ensure the text comparisons ran at least once, so a capture without prints,
    // errors or returns cannot pass them by default.
    EXPECT_GT(prints + errors, 0);
    EXPECT_GT(returns, 0);
}

// One test per kernel release, named by KernelName, for example "k520".
INSTANTIATE_TEST_SUITE_P(Kernels,
                         CtfEveryKernel,
                         ::testing::ValuesIn(kSimulatedKernels),
                         KernelName);

// Packet sizes as the stream's packet contexts give them.
std::vector<uint64_t> PacketSizes(const std::string& stream) {
    // The stream is read whole. Each packet must begin with the 32-bit little-endian word
    // 0xC1FC1FC1, and the bits at offsets 32 to 39 (two little-endian halves) give its size in
    // bits. For example, 25165824 bits is a 3 MiB packet, and the scan jumps that many bytes
    // ahead.
    std::ifstream in(stream, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<uint64_t> sizes;
    std::size_t at = 0;
    // At least 56 bytes must remain before the size field is read; the scan stops at the end of
    // the file or at the first packet without the word.
    while (at + 56 <= bytes.size() && LoadLe32(bytes.data() + at) == 0xC1FC1FC1) {
        const uint64_t bits =
            LoadLe32(bytes.data() + at + 32) | (uint64_t{LoadLe32(bytes.data() + at + 36)} << 32);
        sizes.push_back(bits / 8);
        at += bits / 8;
    }
    // Ending exactly at the file's size shows that the packets tile the stream with no gap or
    // tail.
    EXPECT_EQ(at, bytes.size());
    return sizes;
}

TEST_F(CtfExport, LongCapturesGoIntoPacketsOfAFewMegabytes) {
    // With 200000 records, the stream needs at least two packets.
    const std::string capture = SimulatedCapture(dir, 0x520, 200000);
    ASSERT_FALSE(capture.empty());
    const std::string trace = dir.File("trace");
    ASSERT_EQ(Export(capture, trace).exitCode, 0);
    const std::vector<uint64_t> sizes = PacketSizes(trace + "/stream_0");
    ASSERT_GE(sizes.size(), 2u);
    // Every packet but the last must hold more than 3 MiB and at most 4 MiB; the last may be as
    // small as the remaining events need.
    for (std::size_t i = 0; i + 1 < sizes.size(); ++i) {
        EXPECT_LE(sizes[i], 4u << 20);
        EXPECT_GT(sizes[i], 3u << 20);
    }
    const ToolRun listing =
        RunTool(dir, Quote(kKvotool) + " events " + Quote(capture) + " | wc -l");
    const ToolRun read = RunTool(dir, "babeltrace2 " + Quote(trace) + " | wc -l");
    ASSERT_EQ(read.exitCode, 0);
    // Both outputs are piped through `wc -l`, so stoul reads the leading line count of each.
    EXPECT_EQ(std::stoul(read.out), std::stoul(listing.out));
}

TEST_F(CtfExport, ReplacesAnEarlierTraceButNoOtherFolder) {
    const std::string capture = SimulatedCapture(dir, 0x440, 500);
    const std::string trace = dir.File("trace");
    ASSERT_EQ(Export(capture, trace).exitCode, 0);
    // A second export into a folder it made earlier must succeed and leave exactly the two trace
    // files.
    ASSERT_EQ(Export(capture, trace).exitCode, 0);
    EXPECT_EQ(FolderEntries(trace), (std::vector<std::string>{"metadata", "stream_0"}));

    const std::string mine = dir.File("mine");
    std::filesystem::create_directory(mine);
    std::ofstream(mine + "/notes.txt") << "keep";
    // A folder holding anything else is refused with exit code 1 and an error that names it, and
    // its contents stay as they were.
    const ToolRun refused = Export(capture, mine);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find(mine + ": Directory not empty"), std::string::npos) << refused.err;
    EXPECT_EQ(FolderEntries(mine), std::vector<std::string>{"notes.txt"});
    // Only these three entries remain: the export leaves nothing else in the test folder, and
    // RunTool has removed its stderr file.
    EXPECT_EQ(FolderEntries(dir.path()),
              (std::vector<std::string>{"capture.kvo", "mine", "trace"}));
}

TEST_F(CtfExport, ErrorsNameTheOutputAndLeaveNothingBehind) {
    const std::string capture = SimulatedCapture(dir, 0x520, 20000);
    // A folder below a file cannot be made.
    const ToolRun below = Export(capture, capture + "/trace");
    EXPECT_EQ(below.exitCode, 1);
    EXPECT_EQ(below.err, "kvotool export: " + capture + "/trace: Not a directory\n");

    // The file system refuses the stream half-way: no folder appears.
    const std::string trace = dir.File("trace");
    // `ulimit -f 64` caps the size of any file the command writes. With SIGXFSZ ignored by the
    // trap, the oversized write fails with "File too large" and does not kill the process, so the
    // tool reports the error itself.
    const ToolRun full =
        RunTool(dir, "trap '' XFSZ; ulimit -f 64; " + Quote(kKvotool) + " export " +
                         Quote(capture) + " --format ctf -o " + Quote(trace));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_EQ(full.err, "kvotool export: " + trace + "/stream_0: File too large\n");
    // After the failure, only the capture is left: the partly written trace folder is gone.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"capture.kvo"});
}

}  // namespace
}  // namespace kvo::testing
