// End-to-end runs of `kvotool events` on captures written with CaptureBuilder:
// whole listings, the --hide switches, messages and exit codes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture/capture_temp_dir.h"
#include "capture/millisecond_clock.h"
#include "run_command.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/platform/byte_order.h"

namespace kvo {
namespace {

// Path of the built tool in the build tree; the fixture skips every test when it is absent instead
// of failing.
const std::string kTool = KVO_BINARY_DIR "/tools/kvotool/kvotool";

// Handle values for the builder's named objects; the records below refer to these handles, and the
// listing shows the name registered for each.
constexpr uint32_t kT1 = 0x1001;
constexpr uint32_t kT2 = 0x1002;
constexpr uint32_t kLsr = 0x2001;
constexpr uint32_t kIsr = 0x3001;
constexpr uint32_t kSem = 0x4001;
constexpr uint32_t kMarker = 0x5001;

// Outcome of one tool run: exit status, standard output, and the standard error text read back
// from a file.
struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Reads a whole file as bytes; a file that cannot be opened yields an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pads with spaces to at least `width` and never cuts a longer string, so Pad("T1", 18) gives T1
// followed by 16 spaces.
std::string Pad(const std::string& s, std::size_t width) {
    return s + std::string(width > s.size() ? width - s.size() : 0, ' ');
}

// One listed line: time, subject column, rest.
std::string L(const char* time, const std::string& subject, const std::string& rest) {
    // The tool ends each listed line with CR LF and pads the subject column to 18 characters, so
    // expected lines are built here to match byte for byte.
    return std::string(time) + "  " + Pad(subject, 18) + rest + "\r\n";
}

uint32_t H(uint32_t code, uint32_t length) {
    return CaptureBuilder::HeaderWord(code, length);
}

class EventsCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kTool))
            GTEST_SKIP() << "kvotool not built";
    }

    // Each argument is wrapped in single quotes for the shell, and standard error is redirected to
    // a file in the test's folder so it can be compared apart from standard output.
    RunResult Run(const std::vector<std::string>& args) {
        std::string command = "'" + kTool + "' events";
        for (const std::string& a : args)
            command += " '" + a + "'";
        const std::string errFile = dir.File("stderr.txt");
        command += " 2>'" + errFile + "'";
        const testing::CommandResult run = testing::RunCommandLine(command);
        RunResult r;
        r.exitCode = run.exitCode;
        r.out = run.out;
        r.err = ReadAll(errFile);
        return r;
    }

    // A decodable capture: 1 ms timer ticks counting up, no wrap.
    static CaptureBuilder Builder(uint32_t kernel) {
        CaptureBuilder b;
        b.kernelVersion = kernel;
        KernelConfigRecord& c = b.config;
        testing::SetMillisecondClock(c);
        c.SetSymbolValue(KernelConfigRecord::kNumErrors, 85);
        // Each object gets a name so the listing shows names instead of handle values; only T1 and
        // T2 are also added as tasks.
        b.AddHandle(kT1, 0, "T1");
        b.AddHandle(kT2, 0, "T2");
        b.AddHandle(kLsr, 0, "TimerLsr");
        b.AddHandle(kIsr, 0, "UartIsr");
        b.AddHandle(kSem, 0, "Sem1");
        b.AddHandle(kMarker, 0, "Marker");
        b.AddTask(kT1, "T1");
        b.AddTask(kT2, "T2");
        return b;
    }

    // One record of every kind the current kernel writes.
    static CaptureBuilder Current() {
        // The tick values in these records step by 100, from 100 to 1500; at 1 ms ticks the
        // listing counts from the first record, so 200 lists as 0.1000000 and 1500 as 1.4000000.
        CaptureBuilder b = Builder(0x520);
        b.AddRecord({H(9, 4), 100, kT1, 0x18});
        b.AddRecord({H(7, 6), kT1, 0x2064, kSem, 0, 200});
        b.AddRecord({H(8, 5), 300, kT1, 0, 1});
        b.AddRecord({H(3, 4), kT1, kIsr, 400});
        b.AddRecord({H(4, 3), 500, kIsr});
        b.AddRecord({H(5, 4), kT1, kLsr, 600});
        b.AddRecord({H(6, 3), 700, kLsr});
        b.AddRecord({H(2, 6), 800, kT1, kT2, kLsr, 0xABCD});
        b.AddRecord({H(1, 5), 900, 0, 84, kT1});
        b.AddRecord({H(16, 6), 1000, kT1, kMarker, 1, 2});
        b.AddRecord({H(17, 5), 1100, kT1, 0xABCD, 16});
        // The service logs two parameters: the second reads the unused-word mark.
        b.AddRecord({H(18, 5), kT1, 0x1100, kSem, 1200});
        b.AddRecord({H(19, 5), 1300, kT1, 0, 0});
        b.AddRecord({H(10, 4), 1400, kT2, 0x10});
        b.AddRecord({H(11, 3), 1500, kT2});
        // The ring buffer is 132 bytes for a ring size of 128; the print record carries the word
        // 0xABCD and offset 16, and the ring holds that word little-endian at 16 with the text at
        // 20, the zero fill ending it after hello.
        b.printRingSize = 128;
        b.printRing.assign(132, 0);
        StoreLe32(b.printRing.data() + 16, 0xABCD);
        const std::string hello = "hello";
        std::copy(hello.begin(), hello.end(), b.printRing.begin() + 20);
        return b;
    }

    testing::CaptureTempDir dir;
};

// Class column for service calls, ten characters wide like the other class columns in the expected
// listings.
const std::string kSsr = "   SSR    ";

TEST_F(EventsCommandTest, ListsEveryKindOfACurrentCapture) {
    // A clean run exits 0, writes nothing to standard error and lists one line per record, 15 in
    // all, in the order they were added.
    const RunResult r = Run({dir.Write(Current())});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        L("0.0000000", "T1", "   Task   <started>") +
            L("0.1000000", "T1", kSsr + Pad("kvo_MutexGet()", 22) + " p1=Sem1  p2=TMO_NOWAIT") +
            L("0.2000000", "T1", kSsr + Pad("kvo_MutexGet()", 22) + " return=TRUE") +
            L("0.3000000", "UartIsr", "   ISR    " + Pad("enter", 14)) +
            L("0.4000000", "UartIsr", "   ISR    " + Pad("exit", 14)) +
            L("0.5000000", "TimerLsr", "   LSR    " + Pad("enter", 14)) +
            L("0.6000000", "TimerLsr", "   LSR    " + Pad("exit", 14)) +
            L("0.7000000", "T2", "   Invk   " + Pad("TimerLsr", 22) + " p1=0x0000abcd ") +
            L("0.8000000", "T1", "   Err    kvo MMF VIOLATION") +
            L("0.9000000", "Marker",
              "   User   " + Pad("user event", 14) + "    u1=0x00000001 u2=0x00000002") +
            L("1.0000000", "T1", "   User   " + Pad("print", 14) + "         hello") +
            L("1.1000000", "T1", "   Portal " + Pad("mp_FPortalClose()", 22) + " p1=Sem1  p2=205") +
            L("1.2000000", "T1", "   Portal " + Pad("mp_FPortalClose()", 22) + " return=FALSE") +
            L("1.3000000", "T2", "   Task   <resume>") +
            L("1.4000000", "T2", "   Task   autostop"));
}

TEST_F(EventsCommandTest, HideSwitchesClassesOff) {
    const std::string file = dir.Write(Current());
    // The switch is accepted as a separate value or as --hide=..., before or after the file name;
    // hiding every class but task leaves only the three task lines.
    const RunResult r = Run({"--hide", "ssr,isr,lsr,invoke,error,user,portal", file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, L("0.0000000", "T1", "   Task   <started>") +
                         L("1.3000000", "T2", "   Task   <resume>") +
                         L("1.4000000", "T2", "   Task   autostop"));
    // With all eight classes hidden the output is empty, unlike a capture with no records, which
    // prints the no-events notice.
    const RunResult all = Run({file, "--hide=task,lsr,isr,ssr,portal,error,invoke,user"});
    EXPECT_EQ(all.exitCode, 0);
    EXPECT_EQ(all.out, "");
}

TEST_F(EventsCommandTest, OldKernelLsrServices) {
    // An older kernel's capture, built with the older record layout through AddOldRecord.
    CaptureBuilder b = Builder(0x400);
    b.AddOldRecord(6, 0, 100, kT1, kLsr);
    b.AddOldRecord(15, 0x0059, 200, kT1);
    b.AddOldRecord(16, 0, 300, kT1, 1);
    b.AddOldRecord(7, 0, 400, kT1, kLsr);
    b.AddOldRecord(16, 0, 500, kT1, 0x40);  // no call left: the unknown service
    b.AddOldRecord(0, 0, 0, 0);             // end of data: not listed
    const RunResult r = Run({dir.Write(b)});
    EXPECT_EQ(r.exitCode, 0);
    // Services between the LSR's enter and exit are listed under TimerLsr; after its exit the
    // record with no call left is listed under Unnamed LSR.
    EXPECT_EQ(r.out,
              L("0.0000000", "TimerLsr", "   LSR    " + Pad("enter", 14)) +
                  L("0.1000000", "TimerLsr", kSsr + Pad("kvo_TaskLock()", 22)) +
                  L("0.2000000", "TimerLsr", kSsr + Pad("kvo_TaskLock()", 22) + " return=TRUE") +
                  L("0.3000000", "TimerLsr", "   LSR    " + Pad("exit", 14)) +
                  L("0.4000000", "Unnamed LSR",
                    kSsr + Pad("Unknown #100", 22) + " return=unknown (suspended)"));
}

TEST_F(EventsCommandTest, EmptyCaptureAndMessages) {
    CaptureBuilder b = Builder(0x520);
    // The file's version differs from the one the tool expects; the mismatch is only reported on
    // standard error and the run still exits 0.
    b.dataFileVersion = 521;
    const RunResult r = Run({dir.Write(b)});
    EXPECT_EQ(r.exitCode, 0);
    // A capture with no records prints this notice on standard output instead of an empty listing.
    EXPECT_EQ(r.out,
              " \r\n   No Events to Display. Make sure KVO_CFG_EVB is 1 and EVB_SIZE is not "
              "zero.\r\n");
    EXPECT_NE(r.err.find("TracelensError: Data file version mismatch. Expected:520 Received:521"),
              std::string::npos);
}

TEST_F(EventsCommandTest, ExitCodes) {
    CaptureBuilder rejected = Builder(0x520);
    // A config block size the tool refuses makes it exit 1, with nothing on standard output and a
    // request for a new capture on standard error.
    rejected.configSize = 100;
    const RunResult r = Run({dir.Write(rejected)});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Please capture new data from the target"), std::string::npos);

    // A file that cannot be opened exits 2, the same code the usage errors below give.
    const RunResult missing = Run({dir.File("none.kvo")});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("Data file could not be opened for read"), std::string::npos);

    const std::string file = dir.Write(Current());
    // Usage errors: no file, an unknown class name, two files, and --hide with no value; each
    // exits 2 with empty standard output.
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {}, {"--hide", "tasks", file}, {file, "other.kvo"}, {file, "--hide"}}) {
        const RunResult u = Run(bad);
        EXPECT_EQ(u.exitCode, 2);
        EXPECT_EQ(u.out, "");
    }
}

}  // namespace
}  // namespace kvo
