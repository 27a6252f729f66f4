// The options of `kvotool gen` and the command itself, run as a program.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture_temp_dir.h"
#include "run_command.h"
#include "tools/kvotool/sim/gen_options.h"

namespace kvo::sim {
namespace {

using Args = std::vector<std::string>;

// Sets every option once, mixing the "--name value" and "--name=value" forms. Boolean flags such
// as --wrap take no value.
TEST(GenOptionsTest, ReadsEveryOption) {
    GenOptions o;
    const Args args = {"--kernel",
                       "0x441",
                       "--records=2500000",
                       "--seed",
                       "7",
                       "--tasks",
                       "20",
                       "--lsrs",
                       "5",
                       "--isrs",
                       "6",
                       "--clock-mode",
                       "2",
                       "--down-counting",
                       "--timer-period",
                       "0x100000",
                       "--frequency",
                       "2000000",
                       "--tick-rate",
                       "500",
                       "--wrap",
                       "--idle-gaps",
                       "--big-endian-target",
                       "--profile-frames",
                       "3",
                       "--print-ring",
                       "4096",
                       "-o",
                       "x.kvo"};
    // ParseGenOptions reports a problem as a message string. An empty string means every argument
    // was accepted.
    ASSERT_EQ(ParseGenOptions(args, o), "");
    EXPECT_EQ(o.kernelVersion, 0x441u);
    EXPECT_EQ(o.records, 2500000u);
    EXPECT_EQ(o.seed, 7u);
    EXPECT_EQ(o.tasks, 20u);
    EXPECT_EQ(o.lsrs, 5u);
    EXPECT_EQ(o.isrs, 6u);
    EXPECT_EQ(o.clockMode, 2u);
    EXPECT_TRUE(o.downCounting && o.wrap && o.idleGaps && o.bigEndianTarget);
    // Timer period, frequency and output are read through the Effective accessors, since these
    // fall back to derived defaults when an option was not given.
    EXPECT_EQ(o.EffectiveTimerPeriod(), 0x100000u);
    EXPECT_EQ(o.EffectiveFrequency(), 2000000u);
    EXPECT_EQ(o.tickRate, 500u);
    EXPECT_EQ(o.profileFrames, 3u);
    EXPECT_EQ(o.printRingSize, 4096u);
    EXPECT_EQ(o.EffectiveOutput(), "x.kvo");
}

// With nothing set, the frequency is 1,000,000, the timer period 10,000,000 and the output
// capture.kvo. Clock mode 3 changes the derived frequency to 1000 and the period to kNoWrap.
TEST(GenOptionsTest, DerivedDefaults) {
    GenOptions o;
    EXPECT_EQ(o.EffectiveFrequency(), 1000000u);
    EXPECT_EQ(o.EffectiveTimerPeriod(), 10000000u);
    EXPECT_EQ(o.EffectiveOutput(), "capture.kvo");
    o.clockMode = 3;
    EXPECT_EQ(o.EffectiveFrequency(), 1000u);  // coarse stamps count ticks
    EXPECT_EQ(o.EffectiveTimerPeriod(), GenOptions::kNoWrap);
}

// --records comes before --demo and still wins, because the preset is applied first and explicit
// options go on top of it whatever their position. Options not given, such as tasks, keep the
// DemoOptions values.
TEST(GenOptionsTest, DemoPresetThenLaterOptions) {
    GenOptions o;
    ASSERT_EQ(ParseGenOptions({"--records", "10", "--demo", "-o", "d.kvo"}, o), "");
    EXPECT_TRUE(o.demo);
    EXPECT_EQ(o.records, 10u);  // options apply on top of the preset wherever they stand
    EXPECT_EQ(o.tasks, DemoOptions().tasks);
    EXPECT_EQ(o.EffectiveOutput(), "d.kvo");
}

// Each case holds the arguments and a fragment the message must contain. Several values sit next
// to accepted ones: 0x3FF and 0x521 bracket the kernels 0x400 to 0x520 used in the capture tests,
// and 201 tasks, a print ring of 99 or 100001 and 100000001 records are refused. A negative number
// or trailing letters fail as "not a number", while a hex value too large for the field fails as
// "out of range". A frequency of 5000 is refused under clock mode 3.
TEST(GenOptionsTest, RejectsBadArguments) {
    struct Case {
        Args args;
        const char* complaint;  // part of the message
    };
    const Case cases[] = {
        {{"--kernel", "0x3FF"}, "--kernel"},
        {{"--kernel", "0x521"}, "--kernel"},
        {{"--records", "100000001"}, "--records"},
        {{"--records", "-5"}, "not a number"},
        {{"--records", "12abc"}, "not a number"},
        {{"--tasks", "0"}, "--tasks"},
        {{"--tasks", "201"}, "--tasks"},
        {{"--clock-mode", "4"}, "--clock-mode"},
        {{"--tick-rate", "5"}, "--tick-rate"},
        {{"--frequency", "999"}, "--frequency"},
        {{"--clock-mode", "3", "--frequency", "5000"}, "--frequency"},
        {{"--timer-period", "7999"}, "--timer-period"},
        {{"--print-ring", "99"}, "--print-ring"},
        {{"--print-ring", "100001"}, "--print-ring"},
        {{"--kernel", "0x99999999999"}, "out of range"},
        {{"--seed"}, "needs a value"},
        {{"-o"}, "needs a file name"},
        {{"--wrap=1"}, "takes no value"},
        {{"--bogus"}, "unknown option"},
        {{"extra"}, "unknown option"},
    };
    for (const Case& c : cases) {
        GenOptions o;
        const std::string problem = ParseGenOptions(c.args, o);
        // The match is on a substring, so messages may carry more text. c.args[0] names the
        // failing case.
        EXPECT_NE(problem.find(c.complaint), std::string::npos)
            << c.args[0] << ": '" << problem << "'";
    }
}

// --- The command ---

const std::string kTool = KVO_BINARY_DIR "/tools/kvotool/kvotool";

testing::CommandResult RunGen(const std::string& arguments) {
    // Runs the built tool through a shell, with stderr merged into stdout so r.out holds both
    // streams. The tool path and file arguments are wrapped in single quotes so the shell keeps
    // them whole.
    return testing::RunCommandLine("'" + kTool + "' gen " + arguments + " 2>&1");
}

class GenCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips the test rather than failing it when the tool binary was not built.
        if (!std::filesystem::exists(kTool))
            GTEST_SKIP() << "kvotool not built";
    }
    testing::CaptureTempDir dir;
};

// The tool must exit 0, echo the record count ("500 records") and leave the output file.
TEST_F(GenCommandTest, WritesTheFileAndSaysSo) {
    const std::string file = dir.File("out.kvo");
    const testing::CommandResult r = RunGen("--records 500 --kernel 0x430 -o '" + file + "'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("500 records"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(file));
}

// Exit codes: 0 for --help, which lists --profile-frames; 2 for a rejected option, with the option
// named and no file written; and 1 when the output path's directory does not exist.
TEST_F(GenCommandTest, HelpAndMistakes) {
    const testing::CommandResult help = RunGen("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--profile-frames"), std::string::npos);
    const testing::CommandResult bad = RunGen("--clock-mode 9 -o '" + dir.File("bad.kvo") + "'");
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.out.find("--clock-mode"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.kvo")));
    const testing::CommandResult unwritable = RunGen("-o '" + dir.File("no/such/dir.kvo") + "'");
    EXPECT_EQ(unwritable.exitCode, 1);
}

}  // namespace
}  // namespace kvo::sim
