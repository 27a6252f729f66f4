/*
 * Tests DataFileManager, which picks, loads and steps between capture data files, using fakes in
 * place of the program around it. FakeLoader logs each reset and read and fails chosen paths.
 * RecordingFileSession logs refreshes, waits, exits and table updates against a fixed clock.
 * Scripted dialogs answer in queue order, and an empty queue acts as a cancel. The fixture creates
 * the manager on first use from recent_, which a test may change first. Later changes to recent_
 * also reach the manager, as the reload and trailing-slash checks show. Each capture gets a write
 * time relative to one base instant, so its order by time is set apart from its name.
 */
#include "viewer/capture/data_file_manager.h"
#include "viewer/capture/diagnostics_log.h"
#include "viewer/platform/file_dialogs.h"
#include "viewer/platform/notifier.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

#include "settings/temp_home.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <regex>
#include <set>
#include <utility>
#include <vector>

namespace kvo {
namespace {

namespace fs = std::filesystem;
using kvo::settings_test::ReadTextFile;
using kvo::settings_test::TempHome;
using kvo::settings_test::WriteTextFile;

// Records every reset and read; paths in `failing` do not read.
class FakeLoader : public CaptureLoader {
  public:
    void ResetCapture() override { calls.push_back("reset"); }
    bool ReadDataFile(const std::string& path) override {
        calls.push_back("read " + path);
        // The read is logged whether or not it succeeds. It fails only for paths listed in
        // failing.
        return failing.count(path) == 0;
    }
    std::vector<std::string> calls;
    std::set<std::string> failing;
};

// Records what the manager asks of the session; its clock stands at 3 March
// 14:05:09 and waits take no time.
class RecordingFileSession : public DataFileSession {
  public:
    void RefreshWindow(int kind, int wParam) override { refreshed.emplace_back(kind, wParam); }
    void SetStackRescanNeeded(bool needed) override { rescan = needed; }
    std::string ModeText() override { return modeText; }
    void EndProgram(int exitCode) override { exitCodes.push_back(exitCode); }
    // Waits only record the requested milliseconds, so tests take no time and can check which
    // pauses were asked for.
    void Wait(int milliseconds) override { waits.push_back(milliseconds); }
    std::time_t Now() override {
        std::tm t{};
        t.tm_year = 126;
        t.tm_mon = 2;
        t.tm_mday = 3;
        t.tm_hour = 14;
        t.tm_min = 5;
        t.tm_sec = 9;
        // A tm_isdst of -1 lets mktime decide daylight saving, so Now is that local wall-clock
        // time in any time zone setup.
        t.tm_isdst = -1;
        return std::mktime(&t);
    }
    void UpdateTaskTable() override { tables.push_back("task"); }
    void UpdateRegionTable() override { tables.push_back("region"); }
    void UpdateMemoryUsageTable() override { tables.push_back("memory"); }
    void MarkProfileTable() override { tables.push_back("profile"); }

    std::vector<std::pair<int, int>> refreshed;
    std::optional<bool> rescan;
    std::string modeText = "ActiveFile";
    std::vector<int> exitCodes;
    std::vector<int> waits;
    std::vector<std::string> tables;
};

class DataFileManagerTest : public ::testing::Test {
  protected:
    // The captures folder exists before any manager does. Slot 3's "kept.kvo" lets a later check
    // see that saving the settings keeps the other entries.
    DataFileManagerTest() {
        fs::create_directories(captures_);
        recent_.dataPath = captures_;
        recent_.currentDataFile = "Data_b.kvo";
        recent_.dataFile[3] = "kept.kvo";
    }

    DataFileManager& Manager() {
        // The manager is built once, on first call, after the test's own edits to recent_. Every
        // later call in the test reaches that same manager.
        if (!manager_)
            manager_.emplace(recent_, settingsPath_, loader_, dialog_, notifier_, session_);
        return *manager_;
    }

    // A data file in the captures folder, written `age` seconds before a fixed moment.
    std::string Capture(const std::string& name, int age) {
        const std::string path = captures_ + "/" + name;
        WriteTextFile(path, name);
        // Ages count back from base_, which is taken once per fixture, so a larger age always
        // means an older file, whatever the names.
        fs::last_write_time(path, base_ - std::chrono::seconds(age));
        return path;
    }

    std::vector<std::pair<int, int>> AllRefreshed() const {
        // The refreshes that each successful load is expected to make, in this order, each with a
        // wParam of 0.
        return {{1, 0}, {2, 0}, {4, 0}, {5, 0}};
    }

    TempHome home_;
    std::string captures_ = home_.File("captures");
    std::string settingsPath_ = home_.File("Tracelens.ini");
    fs::file_time_type base_ = fs::file_time_type::clock::now();
    RecentDataFileSettings recent_;
    FakeLoader loader_;
    ScriptedFileDialogs dialog_;
    RecordingNotifier notifier_;
    RecordingFileSession session_;
    std::optional<DataFileManager> manager_;
};

TEST(DefaultDataFileName, UsesEnglishMonthsAndTwoDigitFields) {
    struct Case {
        int mon, mday, hour, min, sec;
        const char* name;
    };
    for (const Case& c : {Case{2, 3, 14, 5, 9, "Data_Mar03_14-05-09.kvo"},
                          Case{11, 31, 23, 59, 59, "Data_Dec31_23-59-59.kvo"},
                          Case{0, 1, 0, 0, 0, "Data_Jan01_00-00-00.kvo"}}) {
        std::tm t{};
        t.tm_mon = c.mon;
        t.tm_mday = c.mday;
        t.tm_hour = c.hour;
        t.tm_min = c.min;
        t.tm_sec = c.sec;
        // tm_mon counts from 0, so 2 is March and 11 is December. Each number is padded to two
        // digits, for example 5 minutes becomes "05".
        EXPECT_EQ(DefaultDataFileName(t), c.name);
    }
}

TEST_F(DataFileManagerTest, TakesFolderAndNameFromTheSettings) {
    EXPECT_EQ(Manager().folder(), captures_);
    EXPECT_EQ(Manager().path(), captures_ + "/Data_b.kvo");
    EXPECT_FALSE(Manager().loaded());

    recent_.dataPath = home_.File("gone");
    recent_.currentDataFile.clear();
    DataFileManager fallback(recent_, settingsPath_, loader_, dialog_, notifier_, session_);
    // A data path that does not exist falls back to the home folder. With no current name set, a
    // name is made from the session clock.
    EXPECT_EQ(fallback.folder(), home_.folder());  // the data folder
    const std::string path = fallback.CurrentDataFilePath();
    EXPECT_TRUE(std::regex_match(
        path, std::regex(home_.folder() + "/Data_[A-Z][a-z]{2}[0-9]{2}_[0-9]{2}-[0-9]{2}-"
                                          "[0-9]{2}\\.kvo")))
        << path;
    EXPECT_EQ(fallback.CurrentDataFilePath(), path);  // made once
}

TEST_F(DataFileManagerTest, StartupLoadsTheNamedFileWithoutAsking) {
    const std::string file = Capture("Data_b.kvo", 0);
    EXPECT_TRUE(Manager().LocateAndLoad(kLoadModeStartup));
    EXPECT_TRUE(Manager().loaded());
    // A startup load reads the named file directly, with no reset first, unlike the ask mode
    // further down.
    EXPECT_EQ(loader_.calls, std::vector<std::string>{"read " + file});
    EXPECT_TRUE(dialog_.asked.empty());
}

TEST_F(DataFileManagerTest, StartupFileThatDoesNotReadLetsTheUserChoose) {
    const std::string named = Capture("Data_b.kvo", 10);
    const std::string other = Capture("other.kvo", 0);
    loader_.failing.insert(named);
    dialog_.answers.push_back(other);
    // The named file exists but fails to read, so the dialog opens once and its answer is loaded.
    // The program keeps running.
    EXPECT_TRUE(Manager().LocateAndLoad(kLoadModeStartup));
    EXPECT_EQ(dialog_.asked.size(), 1u);
    EXPECT_EQ(Manager().path(), other);
    EXPECT_TRUE(session_.exitCodes.empty());
}

TEST_F(DataFileManagerTest, MissingFileAndCancelledDialogEndTheProgram) {
    // No file exists and no answer is queued, so the dialog counts as cancelled. The manager shows
    // the message, ends with code 0 and never calls the loader.
    EXPECT_FALSE(Manager().LocateAndLoad(kLoadModeStartup));
    ASSERT_EQ(dialog_.asked.size(), 1u);
    ASSERT_EQ(dialog_.asked[0].kind, ScriptedFileDialogs::Kind::kOpen);
    const FileDialogRequest& request = dialog_.asked[0].request;
    EXPECT_EQ(request.filter, "kvo Data Files (*.kvo)|*.kvo");
    EXPECT_EQ(request.defaultExtension, "kvo");
    EXPECT_EQ(request.initialFile, "");
    EXPECT_EQ(request.initialFolder, captures_);
    EXPECT_EQ(notifier_.messages,
              std::vector<std::string>{"TracelensError: Data file not found.Searched for:\r" +
                                       captures_ + "/Data_b.kvo "});
    EXPECT_EQ(session_.exitCodes, std::vector<int>{0});
    EXPECT_TRUE(loader_.calls.empty());
}

TEST_F(DataFileManagerTest, AskModeOffersTheCurrentFileAndLoadsTheChoice) {
    const std::string current = Capture("Data_b.kvo", 10);
    const std::string chosen = Capture("Data_c.kvo", 0);
    dialog_.answers.push_back(chosen);
    // ModeText is made to name the chosen file; with that, the load is expected to ask for a stack
    // rescan.
    session_.modeText = chosen;
    EXPECT_TRUE(Manager().LocateAndLoad(kLoadModeAsk));
    ASSERT_EQ(dialog_.asked.size(), 1u);
    EXPECT_EQ(dialog_.asked[0].request.initialFile, current);
    EXPECT_EQ(Manager().path(), chosen);
    EXPECT_EQ(recent_.currentDataFile, "Data_c.kvo");  // chosen inside dataPath
    EXPECT_EQ(loader_.calls, (std::vector<std::string>{"reset", "read " + chosen}));
    // One 200 ms pause is requested during this load.
    EXPECT_EQ(session_.waits, std::vector<int>{200});
    EXPECT_EQ(session_.refreshed, AllRefreshed());
    EXPECT_EQ(session_.rescan, true);  // the capture the program was started for
    EXPECT_TRUE(notifier_.messages.empty());
}

TEST_F(DataFileManagerTest, ReloadTakesTheNameTheSettingsHoldNow) {
    Capture("Data_b.kvo", 10);
    const std::string newer = Capture("Data_new.kvo", 0);
    ASSERT_TRUE(Manager().LocateAndLoad(kLoadModeStartup));
    // The name is read from recent_ at reload time, so a value written after the manager was built
    // is the one loaded.
    recent_.currentDataFile = "Data_new.kvo";  // as the plug-in wrote it
    EXPECT_TRUE(Manager().LocateAndLoad(kLoadModeReload));
    EXPECT_EQ(Manager().path(), newer);
    EXPECT_EQ(loader_.calls.back(), "read " + newer);
    EXPECT_TRUE(dialog_.asked.empty());
}

TEST_F(DataFileManagerTest, ChoiceOutsideTheDataPathLeavesCurrentDataFile) {
    const std::string elsewhere = home_.File("other");
    fs::create_directories(elsewhere);
    WriteTextFile(elsewhere + "/x.kvo", "x");
    dialog_.answers.push_back(elsewhere + "/x.kvo");
    EXPECT_TRUE(Manager().OpenDataFileDialog());
    EXPECT_EQ(Manager().folder(), elsewhere);
    EXPECT_EQ(Manager().name(), "x.kvo");
    // A choice outside dataPath moves folder and name to it but leaves currentDataFile as it was.
    // ModeText still reads "ActiveFile" here, and the rescan flag comes out false.
    EXPECT_EQ(recent_.currentDataFile, "Data_b.kvo");
    EXPECT_EQ(session_.rescan, false);

    // dataPath written with a trailing "/" still names the same folder.
    recent_.dataPath = captures_ + "/";
    // y.kvo lies inside captures_, so despite the trailing "/" it is recorded as the current file.
    dialog_.answers.push_back(Capture("y.kvo", 0));
    EXPECT_TRUE(Manager().OpenDataFileDialog());
    EXPECT_EQ(recent_.currentDataFile, "y.kvo");
}

TEST_F(DataFileManagerTest, UnreadableChoiceGoesBackToThePreviousCapture) {
    const std::string previous = Capture("Data_b.kvo", 10);
    const std::string bad = Capture("bad.kvo", 0);
    loader_.failing.insert(bad);
    dialog_.answers.push_back(bad);
    EXPECT_FALSE(Manager().OpenDataFileDialog());
    EXPECT_EQ(Manager().path(), previous);
    EXPECT_EQ(recent_.currentDataFile, "Data_b.kvo");
    // After the chosen file fails, the previous capture is reset and read again. The call still
    // returns false even though that second read succeeded.
    EXPECT_EQ(loader_.calls,
              (std::vector<std::string>{"reset", "read " + bad, "reset", "read " + previous}));
    EXPECT_TRUE(session_.exitCodes.empty());

    // With the fallback failing too, the manager ends the program with code 0.
    loader_.failing.insert(previous);  // both fail: the program ends
    dialog_.answers.push_back(bad);
    EXPECT_FALSE(Manager().OpenDataFileDialog());
    EXPECT_EQ(session_.exitCodes, std::vector<int>{0});
}

TEST_F(DataFileManagerTest, CancelledDialogChangesNothing) {
    // No answer is queued, so the dialog is cancelled before any reset, read or refresh takes
    // place.
    EXPECT_FALSE(Manager().OpenDataFileDialog());
    EXPECT_TRUE(loader_.calls.empty());
    EXPECT_TRUE(session_.refreshed.empty());
    EXPECT_TRUE(session_.exitCodes.empty());
    EXPECT_TRUE(notifier_.messages.empty());  // the message belongs to LocateAndLoad only
}

TEST_F(DataFileManagerTest, NeighbourFilesFollowTheLastWriteTime) {
    // Names sort differently from their times on purpose.
    const std::string oldest = Capture("c_oldest.kvo", 300);
    const std::string older = Capture("a_older.kvo", 200);
    Capture("Data_b.kvo", 100);
    const std::string newest = Capture("b_newest.kvo", 0);
    // notes.txt and the folder.kvo directory sit among the captures in time but must never be
    // chosen; the walk below only visits the four .kvo files.
    Capture("notes.txt", 150);
    fs::create_directories(captures_ + "/folder.kvo");
    // A settings file already exists with another section's value, which saving the new current
    // file must keep.
    WriteTextFile(settingsPath_, "[CONFIGS]\nclientFontSize = 14\n");

    EXPECT_TRUE(Manager().OpenNeighbourFile(DataFileManager::Direction::kPrevious));
    EXPECT_EQ(Manager().path(), older);
    EXPECT_EQ(session_.refreshed, AllRefreshed());
    // The new current file is recorded in the settings file, other values kept.
    RecentDataFileSettings stored;
    auto table = RecentDataFilesDirectives(stored);
    EXPECT_EQ(ReadSection(settingsPath_, table, kRecentDataFilesSection), 34);
    EXPECT_EQ(stored.currentDataFile, "a_older.kvo");
    EXPECT_EQ(stored.dataFile[3], "kept.kvo");
    EXPECT_NE(ReadTextFile(settingsPath_).find("clientFontSize = 14"), std::string::npos);

    EXPECT_TRUE(Manager().OpenNeighbourFile(DataFileManager::Direction::kPrevious));
    EXPECT_EQ(Manager().path(), oldest);
    // At the oldest file there is no previous one: the call returns false and the path stays put.
    EXPECT_FALSE(Manager().OpenNeighbourFile(DataFileManager::Direction::kPrevious));
    EXPECT_EQ(Manager().path(), oldest);

    EXPECT_TRUE(Manager().OpenNeighbourFile(DataFileManager::Direction::kNext));
    EXPECT_TRUE(Manager().OpenNeighbourFile(DataFileManager::Direction::kNext));
    // Three steps go from oldest to a_older, then Data_b, then b_newest.
    EXPECT_TRUE(Manager().OpenNeighbourFile(DataFileManager::Direction::kNext));
    EXPECT_EQ(Manager().path(), newest);
    const size_t reads = loader_.calls.size();
    // At the newest file, stepping forward reads nothing, as the unchanged call count shows.
    EXPECT_FALSE(Manager().OpenNeighbourFile(DataFileManager::Direction::kNext));  // newest
    EXPECT_EQ(loader_.calls.size(), reads);
    EXPECT_EQ(Manager().path(), newest);
}

TEST_F(DataFileManagerTest, UnreadableNeighbourIsNotRecorded) {
    Capture("Data_b.kvo", 100);
    const std::string bad = Capture("bad.kvo", 0);
    loader_.failing.insert(bad);
    // The next file by time is bad. The failed load leaves the name unchanged and the settings
    // file is never created, so nothing was saved.
    EXPECT_FALSE(Manager().OpenNeighbourFile(DataFileManager::Direction::kNext));
    EXPECT_EQ(Manager().name(), "Data_b.kvo");
    EXPECT_FALSE(fs::exists(settingsPath_));
}

TEST_F(DataFileManagerTest, UpdateTablesRunsTheTablesAndLogsThreeTimings) {
    DiagnosticsLog log;
    ASSERT_TRUE(log.Open(captures_, 2));
    Manager().SetDiagnosticsLog(&log);
    Manager().UpdateTables();
    Manager().UpdateTables();
    log.Close();
    EXPECT_EQ(session_.tables, (std::vector<std::string>{"task", "region", "memory", "profile",
                                                         "task", "region", "memory", "profile"}));
    const std::string text = ReadTextFile(captures_ + "/LogDiagStandalone.txt");
    const std::string once =
        "UpdateTaskTable=[0-9]+mS\r\nUpdateMemoryUsageTable=[0-9]+mS\r\n"
        "UpdateProfileTable=[0-9]+mS\r\n";
    // Each UpdateTables call runs four tables but logs only three timings, with no line for the
    // region table. Two calls therefore give the three-line block twice.
    EXPECT_TRUE(std::regex_match(text, std::regex(once + once))) << text;
}

}  // namespace
}  // namespace kvo
