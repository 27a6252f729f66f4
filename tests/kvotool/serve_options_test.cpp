// kvotool serve's command line and its target files: refused arguments, the
// image and symbol list formats, and a simulated target written out and
// served again from those files.

#include <gtest/gtest.h>

#include <fstream>

#include "serve_process_fixture.h"

namespace kvo {
namespace {

using test::RunServeOnce;
using test::ServeTempDir;

// Fixture for one-shot serve runs; tests are skipped when the tool is not built, and each gets its
// own temporary folder.
class ServeOptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::IsExecutable(test::kKvotoolPath))
            GTEST_SKIP() << "kvotool not built";
        ASSERT_FALSE(dir.Path().empty());
    }
    // Writes in binary mode, so bytes such as CR reach serve unchanged.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir.File(name), std::ios::binary) << text;
    }

    ServeTempDir dir;
};

TEST_F(ServeOptionsTest, RefusesBadArgumentsWithAReason) {
    struct Case {
        std::vector<std::string> args;
        const char* complaint;
    };
    // Each bad argument must end in exit 2 with its own complaint and the usage text on standard
    // error; --save-image given alone is refused, while the later test passes it together with
    // --save-symbols.
    const Case cases[] = {
        {{"--version", "6.0"}, "unknown kernel version '6.0'"},
        {{"--version", "3.9"}, "unknown kernel version"},
        {{"--version"}, "--version needs a value"},
        {{"--suffix", "../etc"}, "bad name '../etc'"},
        {{"--mutex", "a b"}, "bad name"},
        {{"--seconds", "0"}, "bad --seconds"},
        {{"--runs", "-1"}, "bad --runs"},
        {{"--interval", "0.01"}, "bad --interval"},
        {{"--interval", "nan"}, "bad --interval"},
        {{"--records", "99999999999"}, "bad --records"},
        {{"--start-viewer", "-3"}, "bad --start-viewer '-3'"},
        {{"--base", "0x100000000"}, "bad --base"},
        {{"--image", "a.bin", "--image", "b.bin", "--base", "0x1000"}, "one --base per --image"},
        {{"--save-image", "x.bin"}, "go together"},
        {{"--frobnicate"}, "unexpected argument '--frobnicate'"},
    };
    for (const Case& c : cases) {
        const test::RunResult r = RunServeOnce(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args[0];
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << c.args[0] << "\n" << r.err;
        EXPECT_NE(r.err.find("usage: kvotool serve"), std::string::npos);
    }
}

TEST_F(ServeOptionsTest, HelpListsTheOptionsAndCommands) {
    // --help exits 0 and prints the options and the commands serve accepts on standard output.
    const test::RunResult r = RunServeOnce({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* text : {"--start-viewer -N", "--runs N", "--image FILE", "--symbols FILE",
                             "run [N]", "Tracelens Live"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(ServeOptionsTest, SavedSimulatedTargetServesTheSameKernelFromFiles) {
    const std::string image = dir.File("target.bin");
    const std::string symbols = dir.File("target.sym");
    // Writes the simulated target's image and symbol list for kernel 4.3, without serving.
    const test::RunResult saved =
        RunServeOnce({"--version", "4.3", "--save-image", image, "--save-symbols", symbols});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    const std::string list = test::ReadFile(symbols);
    EXPECT_NE(list.find("kvo_Version 0x2"), std::string::npos);
    EXPECT_NE(list.find("tl_ready 0x2"), std::string::npos);

    // The simulated target is checked as well, so its output can be compared with the run from
    // files.
    const test::RunResult simulated = RunServeOnce({"--version", "4.3", "--check"});
    const test::RunResult fromFiles =
        RunServeOnce({"--image", image, "--base", "0x20000000", "--symbols", symbols, "--check"});
    ASSERT_EQ(fromFiles.exitCode, 0) << fromFiles.err;
    EXPECT_NE(fromFiles.out.find("kvo_Version: 0x430"), std::string::npos) << fromFiles.out;
    EXPECT_NE(fromFiles.out.find("tl_ready: 0x11223344"), std::string::npos) << fromFiles.out;
    // The files carry every symbol of the simulated target.
    EXPECT_EQ(simulated.out.substr(0, simulated.out.find('\n')),
              fromFiles.out.substr(0, fromFiles.out.find('\n')));
}

TEST_F(ServeOptionsTest, SymbolListFormatAndItsErrors) {
    // 64 bytes of 0x11, so a four-byte symbol at the start of the image reads 0x11111111.
    Write("image.bin", std::string(64, '\x11'));
    struct Case {
        const char* text;
        int exitCode;
        const char* expected;  // in the output (exit 0) or the complaint (exit 1)
    };
    // Accepted forms: # comments, blank lines, CRLF, tabs and an optional size; with no --base, a
    // symbol at 0x20000000 reads the image's first bytes. Each error names its line.
    const Case cases[] = {
        {"# comment\n\nkvo_Version 0x20000000 2  # trailing\r\ntl_ready\t32\n", 0, "symbols: 2"},
        {"kvo_Version 0x20000000\n", 0, "kvo_Version: 0x11111111"},
        {"good 0x10\nbad\n", 1, "line 2: expected \"name address [size]\""},
        {"name 0x1 4 extra\n", 1, "line 1: expected"},
        {"name 0xZZ\n", 1, "line 1: bad address"},
        {"name 0x10 -4\n", 1, "line 1: bad size"},
        {"name 0x1FFFFFFFF\n", 1, "bad address"},
        {"\x01name 0x10\n", 1, "bad symbol name"},
    };
    for (const Case& c : cases) {
        Write("list.sym", c.text);
        const test::RunResult r = RunServeOnce(
            {"--image", dir.File("image.bin"), "--symbols", dir.File("list.sym"), "--check"});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.text << r.err;
        const std::string& where = c.exitCode == 0 ? r.out : r.err;
        EXPECT_NE(where.find(c.expected), std::string::npos) << c.text << "\n" << where;
    }
    // A 79-character name, given without any image, must also end in exit 1.
    Write("list.sym", std::string(79, 'n') + " 0x10\n");
    EXPECT_EQ(RunServeOnce({"--symbols", dir.File("list.sym"), "--check"}).exitCode, 1);
}

TEST_F(ServeOptionsTest, ImagesThatCannotBeServedAreRefused) {
    // a.bin is 0x100 bytes: at 0xFFFFFF80 it would end at 0x100000080, past 32 bits, and a second
    // copy at 0x1080 falls inside the first one's 0x1000 to 0x10FF.
    Write("a.bin", std::string(0x100, 'a'));
    Write("empty.bin", "");
    struct Case {
        std::vector<std::string> args;
        const char* complaint;
    };
    const Case cases[] = {
        {{"--image", dir.File("missing.bin")}, "not a readable file"},
        {{"--image", dir.Path()}, "not a readable file"},
        {{"--image", dir.File("empty.bin")}, "empty image"},
        {{"--image", dir.File("a.bin"), "--base", "0xFFFFFF80"}, "does not fit"},
        {{"--image", dir.File("a.bin"), "--base", "0x1000", "--image", dir.File("a.bin"), "--base",
          "0x1080"},
         "overlaps another image"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--check");
        const test::RunResult r = RunServeOnce(args);
        // Image problems exit 1, unlike argument errors, which exit 2.
        EXPECT_EQ(r.exitCode, 1) << c.complaint;
        EXPECT_NE(r.err.find(c.complaint), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace kvo
