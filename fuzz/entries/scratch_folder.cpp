/*
 * Makes a per-process folder under /dev/shm when it is writable, or else the system temporary
 * folder, falling back to /tmp if that cannot be found. Any folder of the same name is cleared
 * first, the new one is limited to its owner, and the destructor removes it. Write replaces one
 * file in the folder. A folder that could not be created leaves the path empty, so every later
 * Write fails.
 */
#include "fuzz/entries/scratch_folder.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

namespace kvo::fuzz {

namespace {

// Lets the unique_ptr in Write close the stream on each early return.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Memory-backed when possible: the fuzzers write a file for every input.
std::filesystem::path ScratchRoot() {
    if (::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    std::error_code ec;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : temp;
}

}  // namespace

ScratchFolder::ScratchFolder(const std::string& tag) {
    const std::filesystem::path path =
        ScratchRoot() / ("kvo-fuzz-" + tag + "-" + std::to_string(::getpid()));
    std::error_code ec;
    // Clears what an earlier process with the same pid may have left. create_directory would
    // return false on an existing folder, and path_ would then stay empty.
    std::filesystem::remove_all(path, ec);
    if (std::filesystem::create_directory(path, ec)) {
        // Replace sets the mode to exactly owner read, write and search.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, ec);
        path_ = path.string();
    }
}

ScratchFolder::~ScratchFolder() {
    // The constructor failed, so there is nothing to remove.
    if (path_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string ScratchFolder::File(const std::string& name) const {
    return path_ + "/" + name;
}

std::string ScratchFolder::Write(const std::string& name,
                                 const uint8_t* data,
                                 std::size_t size) const {
    if (path_.empty())
        return {};
    const std::string path = File(name);
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return {};
    // A size of zero skips the write and leaves an empty file.
    if (size > 0 && std::fwrite(data, 1, size, f.get()) != size)
        return {};
    // release() hands the stream over so the deleter does not close it a second time. The close
    // result is checked because buffered bytes are flushed there and can still fail.
    if (std::fclose(f.release()) != 0)
        return {};
    return path;
}

}  // namespace kvo::fuzz
