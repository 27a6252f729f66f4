/*
 * Checks how DataFolder picks and creates the data folder from environment variables in order of
 * precedence, and how SettingsFilePath and JoinPath build paths in it.
 */
#include "viewer/settings/data_folder.h"

#include "settings/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kvo {
namespace {

using kvo::settings_test::ScopedEnv;
using kvo::settings_test::TempHome;

TEST(DataFolder, TracelensHomeIsUsedAndCreated) {
    TempHome home;
    const std::string nested = home.folder() + "/a/b/";
    ScopedEnv env("TRACELENS_HOME", nested.c_str());
    // The trailing slash is dropped, and the whole nested path is created.
    EXPECT_EQ(DataFolder(), home.folder() + "/a/b");
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_EQ(SettingsFilePath(), home.folder() + "/a/b/Tracelens.ini");
}

TEST(DataFolder, FallsBackToXdgThenHome) {
    TempHome scratch;  // everything below stays inside this folder
    const std::string xdg = scratch.folder() + "/xdg";
    const std::string home = scratch.folder() + "/home";
    ScopedEnv noTracelens("TRACELENS_HOME", nullptr);
    ScopedEnv homeEnv("HOME", home.c_str());
    {
        ScopedEnv xdgEnv("XDG_DATA_HOME", xdg.c_str());
        // An absolute XDG_DATA_HOME gets a fixed subfolder appended.
        EXPECT_EQ(DataFolder(), xdg + "/KVO");
    }
    {
        ScopedEnv relativeXdg("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
        // A relative value is skipped, and the folder falls back to .local/share below HOME, which
        // is created.
        EXPECT_EQ(DataFolder(), home + "/.local/share/KVO");
        EXPECT_TRUE(std::filesystem::is_directory(home + "/.local/share/KVO"));
    }
}

TEST(DataFolder, JoinPathPutsOneSeparator) {
    EXPECT_EQ(JoinPath("/a", "b.kvo"), "/a/b.kvo");
    EXPECT_EQ(JoinPath("/a/", "b.kvo"), "/a/b.kvo");
    // An empty folder gives the bare file name.
    EXPECT_EQ(JoinPath("", "b.kvo"), "b.kvo");
}

}  // namespace
}  // namespace kvo
