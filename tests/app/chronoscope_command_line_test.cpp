// Reading chronoscope's command line: the capture, the mode, the options
// that need no display and the arguments that do not read.

#include <gtest/gtest.h>

#include <filesystem>

#include "viewer/app/chronoscope_command_line.h"
#include "viewer/app/startup_mode.h"

namespace kvo {
namespace {

// Each row gives the argv, the start arguments expected after normalising, the mode read back from
// them, and the help, version and error outcomes. The capture comes first and the mode second
// whatever order they were typed in, and a lone mode gets an empty capture slot. "/d/./c.kvo" is
// shortened to "/d/c.kvo", and on error the first capture and mode are kept while the rest is
// dropped.
TEST(ChronoscopeCommandLine, ReadsCaptureModeAndOptions) {
    // A relative capture such as "c.kvo" is expected back prefixed by the working directory, so
    // the expectation is built at run time.
    const std::string cwd = std::filesystem::current_path().string();
    const struct {
        std::vector<std::string> argv;
        std::vector<std::string> startArgs;
        int mode;
        bool help;
        bool version;
        bool error;
    } cases[] = {
        {{"chronoscope"}, {"chronoscope"}, 0, false, false, false},
        {{"chronoscope", "/d/c.kvo", "-2"},
         {"chronoscope", "/d/c.kvo", "-2"},
         2,
         false,
         false,
         false},
        {{"chronoscope", "/d/c.kvo"}, {"chronoscope", "/d/c.kvo"}, 0, false, false, false},
        {{"chronoscope", "-5"}, {"chronoscope", "", "-5"}, 5, false, false, false},
        {{"chronoscope", "-1", "/d/./c.kvo"},
         {"chronoscope", "/d/c.kvo", "-1"},
         1,
         false,
         false,
         false},
        {{"chronoscope", "c.kvo", "-4"},
         {"chronoscope", cwd + "/c.kvo", "-4"},
         4,
         false,
         false,
         false},
        {{"chronoscope", "--help"}, {"chronoscope"}, 0, true, false, false},
        {{"chronoscope", "/d/c.kvo", "-h"}, {"chronoscope", "/d/c.kvo"}, 0, true, false, false},
        {{"chronoscope", "--version"}, {"chronoscope"}, 0, false, true, false},
        {{"chronoscope", "--open", "/d/c.kvo"}, {"chronoscope", "/d/c.kvo"}, 0, false, false, true},
        {{"chronoscope", "/d/c.kvo", "-2x"}, {"chronoscope", "/d/c.kvo"}, 0, false, false, true},
        {{"chronoscope", "/d/a.kvo", "/d/b.kvo"},
         {"chronoscope", "/d/a.kvo"},
         0,
         false,
         false,
         true},
        {{"chronoscope", "/d/a.kvo", "-1", "-2"},
         {"chronoscope", "/d/a.kvo", "-1"},
         1,
         false,
         false,
         true},
    };
    for (const auto& c : cases) {
        // Failures are labelled by the last argument; the row holding only "chronoscope" is
        // labelled by the program name.
        SCOPED_TRACE(c.argv.back());
        const ChronoscopeCommandLine line = ParseChronoscopeCommandLine(c.argv);
        EXPECT_EQ(line.startArgs, c.startArgs);
        // The mode is read from the normalised start arguments, so each row also checks that they
        // round-trip through ParseStartupMode; no mode argument gives 0.
        EXPECT_EQ(ParseStartupMode(line.startArgs), c.mode);
        EXPECT_EQ(line.help, c.help);
        EXPECT_EQ(line.version, c.version);
        // An error is a non-empty message, which is printed on mismatch.
        EXPECT_EQ(!line.error.empty(), c.error) << line.error;
    }
}

// The folder after --screenshots is consumed as the option's value and does not reach the start
// arguments.
TEST(ChronoscopeCommandLine, ScreenshotsKeepTheStartArguments) {
    const ChronoscopeCommandLine line =
        ParseChronoscopeCommandLine({"chronoscope", "--screenshots", "/tmp/out"});
    EXPECT_EQ(line.screenshotFolder, "/tmp/out");
    EXPECT_EQ(line.startArgs, std::vector<std::string>{"chronoscope"});
    EXPECT_TRUE(line.error.empty());
}

}  // namespace
}  // namespace kvo
