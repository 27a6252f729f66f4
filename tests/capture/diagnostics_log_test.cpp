/*
 * Checks DiagnosticsLog inside a temporary home folder. It covers when Open succeeds for a given
 * switch value, that an existing file is emptied at session start, the exact text each Log call
 * writes, the 200-character cut, silence when the log is closed, and whole lines under concurrent
 * writers. The fixture reads the file back through Contents, which closes the log first so that
 * everything written has reached the file.
 */
#include "viewer/capture/diagnostics_log.h"

#include "settings/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace kvo {
namespace {

using kvo::settings_test::ReadTextFile;
using kvo::settings_test::TempHome;
using kvo::settings_test::WriteTextFile;

class DiagnosticsLogTest : public ::testing::Test {
  protected:
    std::string LogPath() const { return home_.File(DiagnosticsLog::kFileName); }
    std::string Contents() {
        log_.Close();
        return ReadTextFile(LogPath());
    }
    TempHome home_;
    DiagnosticsLog log_;
};

TEST_F(DiagnosticsLogTest, OpensOnlyWithTheDiagnosticsSwitch) {
    // None of these values has bit 0x2 set. Each one leaves the log closed, and no file appears
    // even after a write.
    for (int32_t off : {0, 1, 4, 0x100}) {
        EXPECT_FALSE(log_.Open(home_.folder(), off)) << off;
        log_.LogText("ignored");
        EXPECT_FALSE(std::filesystem::exists(LogPath())) << off;
    }
    WriteTextFile(LogPath(), "old session\n");
    // 0x12 shares bit 0x2 with the 2 used by the other tests. The trailing slash must still lead
    // to the same file name.
    EXPECT_TRUE(log_.Open(home_.folder() + "/", 0x12));  // trailing "/" and other bits
    EXPECT_TRUE(log_.IsOpen());
    EXPECT_EQ(Contents(), "");  // emptied at the start of the session
}

TEST_F(DiagnosticsLogTest, LinesHaveTheirFormats) {
    ASSERT_TRUE(log_.Open(home_.folder(), 2));
    // LogText adds no line ending of its own, so each call here supplies \r\n.
    log_.LogText("scan started\r\n");
    log_.LogHex("stack=", 0xBEEF, " bytes\r\n");
    log_.LogHex2("read ", 0x20000000, " len ", 0x40, "\r\n");
    log_.LogTiming("UpdateTaskTable=", DiagnosticsLog::Tick());
    const std::string text = Contents();
    // Numbers print in lowercase hex with no prefix and no leading zeros. LogTiming prints a
    // decimal count followed by mS\r\n.
    EXPECT_TRUE(std::regex_match(text, std::regex("scan started\r\nstack=beef bytes\r\n"
                                                  "read 20000000 len 40\r\n"
                                                  "UpdateTaskTable=[0-9]+mS\r\n")))
        << text;
}

TEST_F(DiagnosticsLogTest, LongLinesAreCutToTwoHundredCharacters) {
    ASSERT_TRUE(log_.Open(home_.folder(), 2));
    const std::string longText(300, 't');
    log_.LogText(longText);
    log_.LogHex(longText.c_str(), 1, "x");
    log_.LogHex2("a", 1, longText.c_str(), 2, "b");
    log_.LogTiming(longText.c_str(), DiagnosticsLog::Tick());
    // Each call's whole line is cut at 200 characters. LogHex keeps 200 t's and drops "1x".
    // LogHex2 keeps "a1" plus 198 t's and drops "2b". LogTiming keeps 200 t's and drops the count
    // and "mS".
    EXPECT_EQ(Contents(), std::string(200, 't') + std::string(200, 't') + "a1" +
                              std::string(198, 't') + std::string(200, 't'));
}

TEST_F(DiagnosticsLogTest, ClosedLogAndUncreatableFileDoNothing) {
    // The folder does not exist, so the file cannot be created and Open fails.
    EXPECT_FALSE(log_.Open(home_.File("missing/folder"), 2));
    EXPECT_FALSE(log_.IsOpen());
    // Writing after a failed Open, or with null text pieces, must do nothing and must not crash.
    log_.LogHex("a", 1, "b");
    log_.LogTiming(nullptr, 0);
    DiagnosticsLog never;  // never opened, never written
    never.LogHex2(nullptr, 1, nullptr, 2, nullptr);
}

TEST_F(DiagnosticsLogTest, LinesFromSeveralThreadsStayWhole) {
    ASSERT_TRUE(log_.Open(home_.folder(), 2));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i)
                log_.LogHex2("thread ", t, " line ", i, "\n");
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::istringstream lines(Contents());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // The hex counter reaches 63 for i = 99. A line with text from two threads mixed together
        // would fail the pattern.
        EXPECT_TRUE(std::regex_match(line, std::regex("thread [0-3] line [0-9a-f]+"))) << line;
        ++count;
    }
    // Four threads times 100 lines each.
    EXPECT_EQ(count, 400);
}

}  // namespace
}  // namespace kvo
