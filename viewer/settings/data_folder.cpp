/*
 * Works out the per-user data folder from the environment, trying TRACELENS_HOME, XDG_DATA_HOME,
 * HOME and the system temporary folder in turn. Trailing slashes are then stripped and the folder
 * is created.
 */
#include "viewer/settings/data_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace kvo {
namespace {

// An environment value that names a folder: set and not empty, and absolute
// where the variable's convention asks for it.
const char* FolderVariable(const char* name, bool absolute) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, so "TRACELENS_HOME=" falls through to the next choice.
    if (value == nullptr || value[0] == '\0')
        return nullptr;
    if (absolute && value[0] != '/')
        return nullptr;
    return value;
}

std::string LocateDataFolder() {
    if (const char* home = FolderVariable("TRACELENS_HOME", false))
        return home;
    if (const char* data = FolderVariable("XDG_DATA_HOME", true))
        return JoinPath(data, "KVO");
    if (const char* home = FolderVariable("HOME", true))
        return JoinPath(home, ".local/share/KVO");
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return JoinPath(ec ? std::string("/tmp") : temp.string(), "KVO");
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::string DataFolder() {
    std::string folder = LocateDataFolder();
    // Keeps a lone "/" but turns "/data/KVO//" into "/data/KVO".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::error_code ec;
    // Creation errors are ignored; the path is returned even when it could not be made.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string SettingsFilePath() {
    return JoinPath(DataFolder(), "Tracelens.ini");
}

}  // namespace kvo
