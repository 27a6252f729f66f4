/*
 * Tests the tables that tie ViewerSettings fields to ini keys, and the file operations that use
 * them. Each table builder returns Directives bound to one settings struct. ReadSection and
 * WriteSection move those values between the struct and a named section of an ini file in a
 * temporary home. SyncSettingsFileVersion checks the file's iniFileVersion and decides which
 * sections to rewrite. The checks cover key counts, buffer sizes, the exact text written,
 * truncation on read, and which sections a version sync touches.
 */
#include "viewer/settings/viewer_settings.h"
#include "viewer/settings/settings_file.h"

#include "settings/temp_home.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

using kvo::settings_test::ReadTextFile;
using kvo::settings_test::TempHome;
using kvo::settings_test::WriteTextFile;

TEST(ViewerSettings, TablesHoldEveryKeyWithItsDefault) {
    ViewerSettings s;
    EXPECT_EQ(ConfigsDirectives(s.configs).size(), 13u);
    EXPECT_EQ(TracelensConfigsDirectives(s.tracelensConfigs).size(), 2u);
    const auto recent = RecentDataFilesDirectives(s.recentDataFiles);
    // The recent-files table has 34 directives ending at dataFile29. Index 3 (currentDataFile) has
    // a 64-byte buffer, while index 2 has 260. Every directive must pass DirectiveIsWellFormed,
    // and its key is printed when one fails.
    ASSERT_EQ(recent.size(), 34u);
    EXPECT_EQ(recent[3].key, "currentDataFile");
    EXPECT_EQ(recent[3].bufSize, 64);
    EXPECT_EQ(recent[2].bufSize, 260);
    EXPECT_EQ(recent.back().key, "dataFile29");
    for (const Directive& d : recent)
        EXPECT_TRUE(DirectiveIsWellFormed(d)) << d.key;

    TempHome home;
    const std::string path = home.File("Tracelens.ini");
    auto sort = TopLevelItemSortDirectives(s.topLevelItemSort);
    // WriteSection returns 26 here, one per sort key, with values running from Ready Queue = 0 up
    // to Galtrope = 25.
    EXPECT_EQ(WriteSection(path, sort, kTopLevelItemSortSection), 26);
    const std::string text = ReadTextFile(path);
    EXPECT_TRUE(text.starts_with("[TOP_LEVEL_ITEM_SORT]\nReady Queue = 0\nLSR Queue = 1\n"));
    EXPECT_TRUE(text.ends_with("Fennaly = 24\nGaltrope = 25\n"));
}

// An 80-character value read into currentDataFile's 64-byte buffer keeps 63 characters, which is
// the buffer size less one byte. The dataPath key in the same section is still read in full.
TEST(ViewerSettings, CurrentDataFileKeepsSixtyThreeCharacters) {
    TempHome home;
    const std::string path = home.File("Tracelens.ini");
    WriteTextFile(path, "[RECENT_DATA_FILES]\ncurrentDataFile = " + std::string(80, 'n') +
                            "\ndataPath = /data/caps/\n");
    RecentDataFileSettings recent;
    auto table = RecentDataFilesDirectives(recent);
    // ReadSection returns 2, the number of keys it found and stored.
    EXPECT_EQ(ReadSection(path, table, kRecentDataFilesSection), 2);
    EXPECT_EQ(recent.currentDataFile, std::string(63, 'n'));
    EXPECT_EQ(recent.dataPath, "/data/caps/");
}

// A file at iniFileVersion 2 counts as the old layout. The sync writes the default [CONFIGS] and
// [TOP_LEVEL_ITEM_SORT] sections, and it raises the version to 3 both in the struct and in the
// file.
TEST(ViewerSettings, OldLayoutWritesTheDefaultsOnce) {
    TempHome home;
    const std::string path = home.File("Tracelens.ini");
    WriteTextFile(path, "[TRACELENS_CONFIGS]\nTracelensVersion = 7\niniFileVersion = 2\n");
    ViewerSettings s;
    SyncSettingsFileVersion(s, path, 7);
    EXPECT_EQ(s.tracelensConfigs.iniFileVersion, 3);
    const std::string text = ReadTextFile(path);
    EXPECT_NE(text.find("[CONFIGS]\nleftTimeLinePaneWidth = 162\n"), std::string::npos);
    EXPECT_NE(text.find("[TOP_LEVEL_ITEM_SORT]\nReady Queue = 0\n"), std::string::npos);
    EXPECT_NE(text.find("iniFileVersion = 3\n"), std::string::npos);

    // Current layout, new version word: only [TRACELENS_CONFIGS] is rewritten.
    WriteTextFile(path, "[TRACELENS_CONFIGS]\nTracelensVersion = 7\niniFileVersion = 3\n");
    // 0x52 is 82 decimal, so only TracelensVersion changes. The file is compared whole, which
    // proves no other section was added.
    SyncSettingsFileVersion(s, path, 0x52);
    EXPECT_EQ(ReadTextFile(path),
              "[TRACELENS_CONFIGS]\nTracelensVersion = 82\niniFileVersion = 3\n");
}

}  // namespace
}  // namespace kvo
