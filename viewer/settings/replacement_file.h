#pragma once
// Replacing a file whole or not at all: the new contents go into a uniquely
// named work file beside it, which is flushed to disk and renamed over it, so
// readers (and a crash or a full disk) see the old or the new file, never a
// partial one.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace kvo {

// The file a path names, following a symbolic link so that renaming a work
// file over it replaces the file and not the link.
std::filesystem::path ResolveLinkTarget(const std::filesystem::path& path);

class ReplacementFile {
  public:
    // Creates the work file "<prefix>XXXXXX<suffix>" in `folder` (the current
    // folder when empty). file() is null, with Error() saying why, on failure.
    ReplacementFile(const std::filesystem::path& folder,
                    const std::string& prefix,
                    const std::string& suffix);
    // Removes the work file unless it was committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    std::FILE* file() const { return file_; }
    // Appends to the work file; false, with Error() saying why, on failure.
    bool Write(std::string_view data);

    // Flushes to disk, takes over the mode of the file it replaces (0644 for
    // a new one) and renames itself over `target`. False, with Error()
    // saying why, when any step failed; `target` is then untouched.
    bool CommitOver(const std::filesystem::path& target);

    // The system's reason for the last failure.
    const std::string& Error() const { return error_; }

  private:
    bool Fail();

    std::string path_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
    std::string error_;
};

}  // namespace kvo
