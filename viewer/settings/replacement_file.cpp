/*
 * Replaces a file through a work file. The constructor creates a uniquely named work file with
 * mkstemps; CommitOver flushes it to disk, gives it the target's permission bits, renames it over
 * the target and syncs the folder so the rename itself reaches the disk. The destructor closes a
 * still open file and unlinks the work file unless the rename succeeded. Fail stores
 * strerror(errno), so it is called right after the failing call, before errno can change.
 */
#include "viewer/settings/replacement_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kvo {

namespace {

void SyncFolder(const std::filesystem::path& folder) {
    // A folder that cannot be opened is simply not synced.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::filesystem::path FolderOf(const std::filesystem::path& path) {
    // A bare file name has an empty parent path, so the current folder is used.
    return path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
}

}  // namespace

std::filesystem::path ResolveLinkTarget(const std::filesystem::path& path) {
    std::error_code ec;
    // canonical follows every link in the chain; on any error the path is returned as given.
    if (std::filesystem::is_symlink(path, ec)) {
        std::filesystem::path target = std::filesystem::canonical(path, ec);
        if (!ec)
            return target;
    }
    return path;
}

ReplacementFile::ReplacementFile(const std::filesystem::path& folder,
                                 const std::string& prefix,
                                 const std::string& suffix) {
    // Example: folder "/home/u/.cfg", prefix "temp-" and suffix ".$$$" give
    // "/home/u/.cfg/temp-XXXXXX.$$$"; mkstemps replaces the six X's and leaves the four suffix
    // characters in place.
    const std::string pattern =
        ((folder.empty() ? std::filesystem::path(".") : folder) / (prefix + "XXXXXX" + suffix))
            .string();
    // mkstemps rewrites the name in place, so it needs a writable buffer that ends in a NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        Fail();
        return;
    }
    path_ = name.data();
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
        // Fail runs before close so errno still holds the fdopen error.
        Fail();
        ::close(fd);
    }
}

ReplacementFile::~ReplacementFile() {
    if (file_)
        std::fclose(file_);
    if (!path_.empty() && !committed_)
        ::unlink(path_.c_str());
}

bool ReplacementFile::Fail() {
    error_ = std::strerror(errno);
    return false;
}

bool ReplacementFile::Write(std::string_view data) {
    if (!file_)
        return false;
    if (std::fwrite(data.data(), 1, data.size(), file_) != data.size())
        return Fail();
    return true;
}

bool ReplacementFile::CommitOver(const std::filesystem::path& target) {
    if (!file_)
        return false;
    const int fd = ::fileno(file_);
    // fflush moves the stdio buffer to the kernel and fsync moves it to disk, both before the
    // rename, so the renamed file is complete.
    bool ok = std::fflush(file_) == 0 && ::fsync(fd) == 0;
    if (!ok)
        Fail();
    struct stat st {};
    if (ok)
        ::fchmod(fd, ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    // A close error is recorded only when nothing failed earlier, so Error() keeps the first
    // reason.
    if (std::fclose(file_) != 0 && ok)
        ok = Fail();
    // Cleared so the destructor does not close the stream a second time.
    file_ = nullptr;
    if (!ok)
        return false;
    if (::rename(path_.c_str(), target.c_str()) != 0)
        return Fail();
    // From here the work path names the target, so the destructor must not unlink it.
    committed_ = true;
    SyncFolder(FolderOf(target));
    return true;
}

}  // namespace kvo
