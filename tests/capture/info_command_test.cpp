// End-to-end runs of `kvotool info` on captures written with CaptureBuilder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "capture_temp_dir.h"
#include "run_command.h"
#include "viewer/capture/capture_builder.h"

namespace kvo {
namespace {

// Runs the built kvotool binary's info subcommand through a shell on capture files written with
// CaptureBuilder, and checks what it prints and its exit code. Each test sets builder fields,
// writes the file through the fixture's CaptureTempDir, and hands the path to RunInfo. The cases
// cover a good capture (exit 0), a capture that is read but refused (exit 1, header lines before
// the messages) and a file that is absent (exit 2).
const std::string kTool = KVO_BINARY_DIR "/tools/kvotool/kvotool";

testing::CommandResult RunInfo(const std::string& file) {
    // Both paths are single-quoted so spaces reach the tool as one argument, and stderr is
    // discarded, so the "message:" lines the tests match must arrive on stdout.
    return testing::RunCommandLine("'" + kTool + "' info '" + file + "' 2>/dev/null");
}

class InfoCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every test is skipped rather than failed when the binary is absent.
        if (!std::filesystem::exists(kTool))
            GTEST_SKIP() << "kvotool not built";
    }
    // gtest makes a fresh fixture for each test, so each test writes into its own directory.
    testing::CaptureTempDir dir;
};

TEST_F(InfoCommandTest, SummarisesACapture) {
    CaptureBuilder b;
    b.tracelensVersion = 0x48;
    b.bufferStart = 0x20000000;
    b.bufferEnd = 0x2000FFFF;
    b.AddRecord({CaptureBuilder::HeaderWord(9, 4), 100, 0x1001, 0x18});
    b.AddRecord({CaptureBuilder::HeaderWord(11, 3), 120, 0x1001});
    b.printRingSize = 256;
    b.AddHandle(0x1001, 0, "T1");
    b.AddHandle(0x1002, 0, "T2");
    b.AddTask(0x1001, "T1");
    b.AddRegion(std::vector<uint8_t>(96, 1));
    b.EnableProfile(4, 3, 100, 2);
    // The expected text prints the buffer end set as 0x2000FFFF in lower-case hex.
    const testing::CommandResult r = RunInfo(dir.Write(b));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "kernel version: 0x520\n"
              "tracelens version: 0x48\n"
              "data file version: 520\n"
              "records: 2\n"
              "buffer start: 0x20000000\n"
              "buffer end: 0x2000ffff\n"
              "buffer bytes: 28\n"
              "config size: 4044\n"
              "print ring: 256\n"
              "handles: 2\n"
              "tasks: 1\n"
              "resource usage: 480\n"
              "regions: 1\n"
              "profile frames: 3\n");
}

TEST_F(InfoCommandTest, OldKernelAndMessages) {
    CaptureBuilder b;
    b.kernelVersion = 0x401;
    // A data file version other than the expected one only adds a message line and still exits 0.
    b.dataFileVersion = 600;
    const testing::CommandResult r = RunInfo(dir.Write(b));
    EXPECT_EQ(r.exitCode, 0);
    // With this kernel version the tool prints "none" for resource usage and the print ring
    // instead of numbers.
    EXPECT_NE(r.out.find("resource usage: none\n"), std::string::npos);
    EXPECT_NE(r.out.find("print ring: none\n"), std::string::npos);
    EXPECT_NE(r.out.find("message: TracelensError: Data file version mismatch. Expected:520 "
                         "Received:600  RUD should work, but could be unstable.\n"),
              std::string::npos);
}

TEST_F(InfoCommandTest, ExitCodes) {
    CaptureBuilder rejected;
    // A config size of 100 makes the tool refuse the capture with exit code 1.
    rejected.configSize = 100;
    const testing::CommandResult r = RunInfo(dir.Write(rejected));
    EXPECT_EQ(r.exitCode, 1);
    // The header fields the file holds come first, so the user sees why.
    const std::size_t message = r.out.find(
        "message: TracelensError: Please capture new data from the target\n"
        "message:   Structure sizes in ");
    ASSERT_NE(message, std::string::npos) << r.out;
    const std::string header = r.out.substr(0, message);
    // rfind with position 0 is a prefix test, so the header must start with the kernel version and
    // end with the config size line.
    EXPECT_EQ(header.rfind("kernel version: 0x", 0), 0u) << r.out;
    EXPECT_TRUE(header.ends_with("config size: 100\n")) << r.out;

    // A name in the directory that was never written, so the open fails; the output ends with the
    // path followed by a space and newline.
    const testing::CommandResult missing = RunInfo(dir.File("none.kvo"));
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out,
              "message: TracelensError: Data file could not be opened for read. "
              "Tried:\nmessage: " +
                  dir.File("none.kvo") + " \n");
}

}  // namespace
}  // namespace kvo
