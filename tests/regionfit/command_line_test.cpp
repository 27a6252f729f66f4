/*
 * Tests the Regionfit command-line front end: how arguments are parsed into a CommandLine, the
 * full RunCommandLine path with its exit codes and printed messages, the text ResultMessage gives
 * for each run result, and how OptionsFromBits turns a bit set into run options.
 * RunCommandLineTest captures standard output and error in string streams. It works in a temporary
 * folder that holds a copy of the sample configuration, so the result files are created beside
 * that copy and removed with the folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "regionfit/command_line.h"
#include "regionfit/optimize_request.h"
#include "regionfit/regionfit_run.h"
#include "regionfit_fixture.h"

namespace regionfit {
namespace {

using test::DataPath;
using test::TempDir;

namespace fs = std::filesystem;

// Each case gives the arguments, whether parsing should succeed, and the fields expected
// afterwards. Failing cases still list the fields set before the failure: "--diagnostics" alone
// fails but leaves diagnostics true.
struct ParseCase {
    std::vector<std::string> args;
    bool ok;
    const char* config;
    const char* map;
    bool diagnostics;
    bool armv8;
};

TEST(ParseCommandLine, Forms) {
    const ParseCase cases[] = {
        {{"a.icf"}, true, "a.icf", "", false, false},
        {{"a.icf", "--map", "b.map"}, true, "a.icf", "b.map", false, false},
        {{"--map=b.map", "a.icf", "--diagnostics", "--armv8"}, true, "a.icf", "b.map", true, true},
        {{"--diagnostics"}, false, "", "", true, false},
        {{"a.icf", "--map"}, false, "a.icf", "", false, false},
        {{"a.icf", "--fast"}, false, "a.icf", "", false, false},
        {{"a.icf", "b.icf"}, false, "a.icf", "", false, false},
    };
    for (const ParseCase& c : cases) {
        CommandLine commandLine;
        std::string error;
        // The first argument labels a failing case in the test output.
        EXPECT_EQ(ParseCommandLine(c.args, commandLine, error), c.ok) << c.args[0];
        EXPECT_EQ(commandLine.configPath, c.config);
        EXPECT_EQ(commandLine.mapPath, c.map);
        EXPECT_EQ(commandLine.diagnostics, c.diagnostics);
        EXPECT_EQ(commandLine.armv8, c.armv8);
        // An error text is expected exactly when parsing fails, and never when it succeeds.
        EXPECT_EQ(error.empty(), c.ok);
    }
}

class RunCommandLineTest : public ::testing::Test {
  protected:
    // Both streams are emptied first, so each check sees only what this call printed.
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return RunCommandLine(args, out_, err_);
    }
    // Copying overwrites any earlier copy, so a test that rewrote the file can call this again to
    // get the sample back.
    std::string Config() {
        const std::string path = dir_.File("app.icf");
        fs::copy_file(DataPath("app.icf"), path, fs::copy_options::overwrite_existing);
        return path;
    }

    TempDir dir_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(RunCommandLineTest, HelpAndBadArguments) {
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out_.str().find("--map FILE.map"), std::string::npos);
    // An unknown option exits with 2, which keeps it apart from the 1 that a failed run returns.
    EXPECT_EQ(Run({"--bogus"}), 2);
    // Calling rfind at position 0 checks that the error output starts with the message, whatever
    // follows it.
    EXPECT_EQ(err_.str().rfind("regionfit: unknown option --bogus\n", 0), 0u);
}

TEST_F(RunCommandLineTest, SuccessPrintsTheDialogMessage) {
    const std::string config = Config();
    fs::copy_file(DataPath("app.map"), dir_.File("app.map"));
    EXPECT_EQ(Run({config, "--map", dir_.File("app.map"), "--diagnostics", "--armv8"}), 0);
    // The result file is expected beside the configuration, and the printed text is the
    // ResultMessage wording followed by a newline.
    EXPECT_EQ(out_.str(), dir_.File("Regionfit.txt") + " \nhas been created.\n");
    EXPECT_TRUE(fs::exists(dir_.File("RegionfitDiag.txt")));
}

TEST_F(RunCommandLineTest, FailuresPrintTheirMessageAndExitNonZero) {
    const std::string config = Config();
    // A wrong map path is caught before anything is read or written.
    EXPECT_EQ(Run({config, "--map", dir_.File("gone.map")}), 1);
    EXPECT_EQ(err_.str(), "MAP file " + dir_.File("gone.map") + " \nCould not be found.\n");
    // No result file exists after the map check fails, which shows the map is checked before the
    // output is created.
    EXPECT_FALSE(fs::exists(dir_.File("Regionfit.txt")));

    EXPECT_EQ(Run({dir_.File("gone.icf")}), 1);
    EXPECT_EQ(err_.str(), "ICF file " + dir_.File("gone.icf") + " \ncould not be found.\n");

    // Overwriting the copied configuration drives the two failures that come from reading its
    // content.
    test::WriteFile(config, "no marker here\n");
    EXPECT_EQ(Run({config}), 1);
    EXPECT_EQ(err_.str(), "REGIONFIT tag not found. Put at start of block ordering in .icf.\n");

    test::WriteFile(config, "// REGIONFIT fixed order\n");
    EXPECT_EQ(Run({config}), 1);
    EXPECT_EQ(err_.str(), "No top level blocks could be found to optimize.\n");
}

TEST(ResultMessage, EveryResult) {
    const std::pair<int, const char*> cases[] = {
        {kRunDone, "out/Regionfit.txt \nhas been created."},
        {kRunNothingFound, "No top level blocks could be found to optimize."},
        {kRunNoMarker, "REGIONFIT tag not found. Put at start of block ordering in .icf."},
        {kRunConfigMissing, "ICF file a.icf \ncould not be found."},
        {kRunMapMissing, "MAP file b.map \ncould not be found."},
        {kRunCannotWrite, "Result file out/Regionfit.txt \ncould not be written."},
    };
    for (const auto& [result, message] : cases) {
        // ResultMessage puts the given configuration, map and output paths into the wording for
        // each result.
        EXPECT_EQ(ResultMessage(result, "a.icf", "b.map", "out/Regionfit.txt"), message);
    }
}

// These expectations show that bit value 1 turns diagnostics on but not armv8, that 5 turns armv8
// on, and that 2 alone leaves diagnostics off.
TEST(OptionsFromBits, Bits) {
    EXPECT_FALSE(OptionsFromBits(0).diagnostics);
    EXPECT_TRUE(OptionsFromBits(1).diagnostics);
    EXPECT_FALSE(OptionsFromBits(1).armv8);
    EXPECT_TRUE(OptionsFromBits(5).armv8);
    EXPECT_FALSE(OptionsFromBits(2).diagnostics);
}

}  // namespace
}  // namespace regionfit
