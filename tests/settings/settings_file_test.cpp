/*
 * Tests ReadSection and WriteSection, which read or rewrite one bracketed section of a settings
 * file through a table of directives. They return how many entries were read or written, or -1
 * when the file cannot be used. The fixture binds the [CONFIGS] table to a ConfigSettings, writes
 * raw text into a temporary file, and predicts the writer's output with ConfigsBody. The cases
 * cover line parsing (comments, case, missing values, length limits, binary bytes), and how a
 * write merges into an existing file while keeping everything outside the replaced keys. They also
 * check that failures leave the old file whole with no ".$$$" work file behind, and that
 * concurrent threads and processes lose no update.
 */
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

#include "settings/temp_home.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace kvo {
namespace {

using kvo::settings_test::ReadTextFile;
using kvo::settings_test::TempHome;
using kvo::settings_test::WriteTextFile;

class SettingsFileTest : public ::testing::Test {
  protected:
    // Reads the section into `configs` and `recent`, returning ReadSection's count.
    int ReadConfigs(const std::string& text) {
        WriteTextFile(path_, text);
        // ConfigsDirectives binds each directive to a field of configs_, so ReadSection stores
        // straight into the fixture's settings.
        auto table = ConfigsDirectives(configs_);
        return ReadSection(path_, table, kConfigsSection);
    }
    int WriteConfigs() {
        auto table = ConfigsDirectives(configs_);
        return WriteSection(path_, table, kConfigsSection);
    }
    // The [CONFIGS] section as the writer puts it for the current values.
    std::string ConfigsBody() const {
        const ConfigSettings& c = configs_;
        // Gives the thirteen lines in the writer's order and spelling. Only leftTimeLinePaneWidth
        // and clientFontSize come from configs_, and the rest are literals, so a test that changes
        // any other field cannot use this.
        return "leftTimeLinePaneWidth = " + std::to_string(c.leftTimeLinePaneWidth) +
               "\ncrosshairButtonEnabled = 0\ndataButtonEnabled = 0\nclientFontSize = " +
               std::to_string(c.clientFontSize) +
               "\nwindowAction = 0\ndisplayHorizGuideLines = 0\ndisplayVertGuideLines = "
               "0\neventBufColor = 1\ndiagnostics = 0\nlastTopLevelIndex = "
               "0\nmemMapUnknownAreaLength = 500\nstackScanTimeoutSeconds = "
               "3\nMpuButtonIsEnabled = 0\n";
    }
    // Collects leftover ".$$$" files in the temp folder; tests expect none after a write has
    // finished or failed.
    std::vector<std::string> WorkFilesLeft() const {
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(home_.folder())) {
            if (entry.path().extension() == ".$$$")
                left.push_back(entry.path().string());
        }
        return left;
    }

    TempHome home_;
    std::string path_ = home_.File("Tracelens.ini");
    ConfigSettings configs_;
};

TEST_F(SettingsFileTest, MissingFileReadsAsMinusOneAndKeepsDefaults) {
    auto table = ConfigsDirectives(configs_);
    // A missing file returns -1 and leaves every bound field at its starting value.
    EXPECT_EQ(ReadSection(path_, table, kConfigsSection), -1);
    EXPECT_EQ(configs_.clientFontSize, 12);
    EXPECT_EQ(configs_.leftTimeLinePaneWidth, 162);
}

TEST_F(SettingsFileTest, ReadsOnlyTheSectionWithCommentsAndBlanks) {
    const int n = ReadConfigs(
        "clientFontSize = 1\n"               // before the header: not part of it
        "[CONFIGS] trailing text\n"          // header found by its start
        "\tclientFontSize = 14 ; comment\n"  // comment after ";"
        "# diagnostics = 2\n"
        "leftTimeLinePaneWidth=200#c\n"
        "clientfontsize = 99\n"  // keys are compared with case
        "=5\n"                   // no key: dropped
        "   \n"
        "[OTHER]\n"
        "windowAction = 3\n");
    // Only two keys inside [CONFIGS] count. The early line precedes the header, the '#' line is a
    // comment, the lower-case key does not match, the line with no key is dropped, and
    // windowAction belongs to [OTHER].
    EXPECT_EQ(n, 2);
    EXPECT_EQ(configs_.clientFontSize, 14);
    EXPECT_EQ(configs_.leftTimeLinePaneWidth, 200);
    EXPECT_EQ(configs_.diagnostics, 0);
    EXPECT_EQ(configs_.windowAction, 0);
}

TEST_F(SettingsFileTest, MissingValueKeepsNumbersAndEmptiesTexts) {
    RecentDataFileSettings recent;
    recent.dataPath = "/old/path";
    WriteTextFile(path_,
                  "[CONFIGS]\r\neventBufColor =\r\n[RECENT_DATA_FILES]\ndataPath =\n"
                  "dataFileIndex\n");
    // Set to 5 first so the test can show that an empty value leaves a number unchanged.
    configs_.eventBufColor = 5;
    auto configs = ConfigsDirectives(configs_);
    ::testing::internal::CaptureStderr();
    // The empty number value is reported on stderr, is not counted and leaves the field at 5.
    // Reported line numbers count from the line after the header, and the \r\n ending does not
    // hide the empty value.
    EXPECT_EQ(ReadSection(path_, configs, kConfigsSection), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              ">>> Missing value in Config file " + path_ + " on line 1 !!!\n");
    EXPECT_EQ(configs_.eventBufColor, 5);

    auto table = RecentDataFilesDirectives(recent);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ReadSection(path_, table, kRecentDataFilesSection), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              ">>> Missing value in Config file " + path_ + " on line 2 !!!\n");
    EXPECT_EQ(recent.dataPath, "");
}

TEST_F(SettingsFileTest, BadTableEntriesAreReportedAndSkipped) {
    std::string text = "keep";
    int32_t number = 1;
    std::vector<Directive> table = {Directive::Text("t", text, 0), Directive::Int("n", number),
                                    Directive::Int("n", number)};
    table[2].type = 14;
    WriteTextFile(path_, "[S]\nt = abc\nn = 9\n");
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ReadSection(path_, table, "[S]"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error in Config file " + path_ + " on line 2\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              ">>> Wrong buf_size in Config_Tag struct: directive t, buf_size 0 !!!\n");
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(number, 9);
}

TEST_F(SettingsFileTest, EveryDirectiveOfAKeyIsSet) {
    int32_t a = 0;
    uint32_t b = 0;
    // Both directives share key k, and each parses the same text in its own base: "10" is ten as
    // Int and sixteen as Hex32.
    std::vector<Directive> table = {Directive::Int("k", a), Directive::Hex32("k", b)};
    WriteTextFile(path_, "[S]\nk = 10\n");
    EXPECT_EQ(ReadSection(path_, table, "[S]"), 2);
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 0x10u);
}

TEST_F(SettingsFileTest, LongLinesAndBinaryBytesAreBounded) {
    std::string text = "[CONFIGS]\n";
    // The tail of an overlong line is not a line of its own.
    text += std::string(1990, 'x') + "clientFontSize = 99\n";
    text += "windowAction = " + std::string(100000, '7') + "\n";
    text += std::string("eventBufColor = 3\0garbage\n", 26);
    text += "dataButtonEnabled = 1";  // last line without a line end
    // The count of 3 is windowAction, eventBufColor (read up to the NUL byte), and the last line
    // without a line end. The overlong first line sets nothing, so clientFontSize stays 12.
    EXPECT_EQ(ReadConfigs(text), 3);
    EXPECT_EQ(configs_.clientFontSize, 12);
    EXPECT_EQ(configs_.windowAction, -1);  // saturated, then cut to 32 bits
    EXPECT_EQ(configs_.eventBufColor, 3);
    EXPECT_EQ(configs_.dataButtonEnabled, 1);

    // A fixed seed makes the random megabyte the same on every run.
    std::mt19937 random(42);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    ReadConfigs("[CONFIGS]\n" + noise);  // must not crash; values are whatever parsed
    WriteTextFile(path_, noise + "\n[CONFIGS]\n" + noise);
    // Writing into a file full of noise still writes all 13 directives, and everything before the
    // section passes through byte for byte.
    EXPECT_EQ(WriteConfigs(), 13);
    EXPECT_TRUE(ReadTextFile(path_).starts_with(noise + "\n[CONFIGS]\n"));
}

TEST_F(SettingsFileTest, WriteCreatesAMissingFile) {
    configs_.clientFontSize = 14;
    EXPECT_EQ(WriteConfigs(), 13);
    // A new file holds just the header and body, and the work file has been removed.
    EXPECT_EQ(ReadTextFile(path_), "[CONFIGS]\n" + ConfigsBody());
    EXPECT_TRUE(WorkFilesLeft().empty());
}

TEST_F(SettingsFileTest, WriteAppendsAMissingSectionAfterAnEmptyLine) {
    WriteTextFile(path_, "[OTHER]\nx = 1\n");
    EXPECT_EQ(WriteConfigs(), 13);
    // A missing section is appended after one blank line following the existing text.
    EXPECT_EQ(ReadTextFile(path_), "[OTHER]\nx = 1\n\n[CONFIGS]\n" + ConfigsBody());
}

TEST_F(SettingsFileTest, WriteReplacesTheSectionKeepingCommentsAndTheRest) {
    WriteTextFile(path_,
                  "; head comment\n"
                  "[CONFIGS]\n"
                  "# kept comment\n"
                  "unknownKey = 5\n"
                  "\n"
                  "clientFontSize = 9 ; old\n"
                  "  ; indented comment\n"
                  "[RECENT_DATA_FILES]\n"
                  "dataPath = /x\r\n"
                  "\n"
                  "tail without line end");
    configs_.clientFontSize = 16;
    EXPECT_EQ(WriteConfigs(), 13);
    const std::string body = ConfigsBody();
    const std::string font = "clientFontSize = 16\n";
    std::string rest = body;
    rest.erase(rest.find(font), font.size());
    // Inside the section, comments keep their places, and clientFontSize is rewritten where it
    // stood. unknownKey and the blank line are gone, and the remaining directives follow in table
    // order with a blank line before the next section. That section, its \r\n and the unterminated
    // tail pass through unchanged.
    EXPECT_EQ(ReadTextFile(path_),
              "; head comment\n[CONFIGS]\n# kept comment\n" + font + "  ; indented comment\n" +
                  rest + "\n[RECENT_DATA_FILES]\ndataPath = /x\r\n\ntail without line end");
    EXPECT_TRUE(WorkFilesLeft().empty());
}

TEST_F(SettingsFileTest, WriteThenReadGivesBackEveryValueType) {
    struct Values {
        int8_t i8 = -3;
        uint8_t flag = 0;
        int16_t i16 = -300;
        int32_t l = -70000;
        int32_t i = 123456;
        uint16_t o16 = 0755;
        uint32_t o32 = 017777777777;
        uint16_t h16 = 0xbeef;
        uint32_t h32 = 0xdeadbeef;
        float f = 0.25f;
        double d = -1.5e-3;
        char c = 'Q';
        std::string t = "C:\\temp\\Data file.kvo";
        std::vector<Directive> Table() {
            return {Directive::Int8("i8", i8),      Directive::Flag("flag", flag),
                    Directive::Int16("i16", i16),   Directive::Long("l", l),
                    Directive::Int("i", i),         Directive::Octal16("o16", o16),
                    Directive::Octal32("o32", o32), Directive::Hex16("h16", h16),
                    Directive::Hex32("h32", h32),   Directive::Float("f", f),
                    Directive::Double("d", d),      Directive::Char("c", c),
                    Directive::Text("t", t, 64)};
        }
    };
    Values written;
    auto out = written.Table();
    EXPECT_EQ(WriteSection(path_, out, "[ALL]"), 13);
    // The writer marks each directive it put into the file.
    for (const Directive& d : out)
        EXPECT_TRUE(d.written) << d.key;
    // A zero flag is written as the word No.
    EXPECT_NE(ReadTextFile(path_).find("\nflag = No\n"), std::string::npos);

    // Every starting value differs from the written one, so each equality proves the value came
    // from the file.
    Values read{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, ' ', ""};
    auto in = read.Table();
    EXPECT_EQ(ReadSection(path_, in, "[ALL]"), 13);
    EXPECT_EQ(read.i8, written.i8);
    EXPECT_EQ(read.flag, written.flag);
    EXPECT_EQ(read.i16, written.i16);
    EXPECT_EQ(read.l, written.l);
    EXPECT_EQ(read.i, written.i);
    EXPECT_EQ(read.o16, written.o16);
    EXPECT_EQ(read.o32, written.o32);
    EXPECT_EQ(read.h16, written.h16);
    EXPECT_EQ(read.h32, written.h32);
    EXPECT_EQ(read.f, written.f);
    // The double goes through decimal text, so it is compared within a few units in the last
    // place.
    EXPECT_DOUBLE_EQ(read.d, written.d);
    EXPECT_EQ(read.c, written.c);
    EXPECT_EQ(read.t, written.t);
}

TEST_F(SettingsFileTest, BadWriterEntryIsReportedAndNotCounted) {
    int32_t a = 1;
    std::vector<Directive> table = {Directive::Int("a", a), Directive::Int("b", a)};
    // Type 0 makes entry b invalid for the writer.
    table[1].type = 0;
    ::testing::internal::CaptureStdout();
    // The bad entry is reported on stdout and skipped, so the count is 1 and the file holds only
    // a.
    EXPECT_EQ(WriteSection(path_, table, "[S]"), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error in Config structure (Contact author).\n");
    EXPECT_EQ(ReadTextFile(path_), "[S]\na = 1\n");  // no half-written line
}

// A write that runs out of space (simulated with a file size limit in a
// child process) must leave the old file exactly as it was.
TEST_F(SettingsFileTest, FailedWriteLeavesTheOldFileWhole) {
    const std::string original =
        "[CONFIGS]\nclientFontSize = 20\n[OTHER]\n" + std::string(4000, '#') + "\n";
    WriteTextFile(path_, original);
    // The write runs in a child so that only it gets the file size limit. With SIGXFSZ ignored, an
    // oversized write fails with an error instead of killing the process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 1024 bytes is less than the 4000-plus byte original, so any rewrite of the file must hit
        // the limit.
        struct rlimit limit = {1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto table = ConfigsDirectives(configs_);
        // The child exits 0 only if WriteSection reported -1.
        const int result = WriteSection(path_, table, kConfigsSection);
        ::_exit(result == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was reported as success";
    // The original must be unchanged, so the writer cannot have truncated it in place before the
    // failure.
    EXPECT_EQ(ReadTextFile(path_), original);
    EXPECT_TRUE(WorkFilesLeft().empty());
}

TEST_F(SettingsFileTest, PathsThatAreNoFileFail) {
    const std::string inMissingFolder = home_.File("no/such/folder/Tracelens.ini");
    auto table = ConfigsDirectives(configs_);
    EXPECT_EQ(WriteSection(inMissingFolder, table, kConfigsSection), -1);
    // With a folder at the settings path, both read and write return -1 and the folder is left as
    // it is.
    std::filesystem::create_directory(path_);  // a folder where the file should be
    EXPECT_EQ(ReadSection(path_, table, kConfigsSection), -1);
    EXPECT_EQ(WriteSection(path_, table, kConfigsSection), -1);
    EXPECT_TRUE(std::filesystem::is_directory(path_));
    EXPECT_TRUE(WorkFilesLeft().empty());
}

// An entry that exists but cannot be read is left alone and reported, not
// replaced by a file holding only the written section.
TEST_F(SettingsFileTest, UnreadableFileIsNotReplaced) {
    const std::string original = "[CONFIGS]\nclientFontSize = 20\n[RECENT_DATA_FILES]\n";
    const struct {
        const char* name;
        bool needsNonRoot;  // root reads files whatever their mode
    } cases[] = {{"loop", false}, {"mode0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0)
            continue;
        const std::string file = home_.File(std::string(c.name) + ".ini");
        // "loop" is a symbolic link pointing at itself, so it cannot be opened; "mode0" is a file
        // with every permission removed.
        if (std::string(c.name) == "loop") {
            std::filesystem::create_symlink(std::string(c.name) + ".ini", file);
        } else {
            WriteTextFile(file, original);
            std::filesystem::permissions(file, std::filesystem::perms::none);
        }
        auto table = ConfigsDirectives(configs_);
        ::testing::internal::CaptureStderr();
        // Each case must fail with -1 and name the file on stderr.
        EXPECT_EQ(WriteSection(file, table, kConfigsSection), -1);
        const std::string report = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(report.find(file), std::string::npos) << report;
        if (std::string(c.name) == "loop") {
            EXPECT_TRUE(std::filesystem::is_symlink(file));
        } else {
            // Read permission is given back only so the test can check the content.
            std::filesystem::permissions(file, std::filesystem::perms::owner_read);
            EXPECT_EQ(ReadTextFile(file), original);
        }
    }
    EXPECT_TRUE(WorkFilesLeft().empty());
}

TEST_F(SettingsFileTest, WriteThroughASymbolicLinkUpdatesItsTarget) {
    const std::string real = home_.File("real.ini");
    WriteTextFile(real, "[CONFIGS]\n");
    std::filesystem::create_symlink(real, path_);
    // The writer follows the link: the link stays a link, and its target receives the new section.
    EXPECT_EQ(WriteConfigs(), 13);
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(ReadTextFile(real), "[CONFIGS]\n" + ConfigsBody());
}

TEST_F(SettingsFileTest, WritesFromManyThreadsNeverInterleave) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread owns section [S<t>] and writes values t through t + 19. A final read that
        // finds an older value shows one thread's rewrite replaced the file with stale contents.
        threads.emplace_back([this, t] {
            int32_t value = t;
            const std::string header = "[S" + std::to_string(t) + "]";
            for (int r = 0; r < kRounds; ++r) {
                std::vector<Directive> table = {Directive::Int("value", value)};
                WriteSection(path_, table, header);
                ++value;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        int32_t value = -1;
        std::vector<Directive> table = {Directive::Int("value", value)};
        EXPECT_EQ(ReadSection(path_, table, "[S" + std::to_string(t) + "]"), 1);
        // t + kRounds - 1 is the last value written; for t = 2 that is 21.
        EXPECT_EQ(value, t + kRounds - 1);
    }
}

// The plug-in and the viewer write the same file from separate processes;
// each keeps its own sections' last values whatever the interleaving.
TEST_F(SettingsFileTest, WritesFromManyProcessesKeepEveryUpdate) {
    constexpr int kProcesses = 4;
    constexpr int kRounds = 40;
    // Each child process writes its own [P<p>] section 40 times, and every write is expected to
    // return 1.
    WriteTextFile(path_, "[CONFIGS]\n");
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string header = "[P" + std::to_string(p) + "]";
            bool ok = true;
            for (int32_t value = 0; value < kRounds; ++value) {
                std::vector<Directive> table = {Directive::Int("value", value)};
                // A failed write clears ok without stopping the loop, so later writes still
                // happen.
                ok = WriteSection(path_, table, header) == 1 && ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p) {
        int32_t value = -1;
        std::vector<Directive> table = {Directive::Int("value", value)};
        EXPECT_EQ(ReadSection(path_, table, "[P" + std::to_string(p) + "]"), 1) << p;
        // Each section must end at 39, the last value its process wrote.
        EXPECT_EQ(value, kRounds - 1) << p;
    }
}

}  // namespace
}  // namespace kvo
