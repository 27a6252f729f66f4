/*
 * Writes outputs under a hidden temporary name in the final path's folder and renames them into
 * place on commit, so a reader sees either the earlier path or the finished output. BufferedFile
 * gathers writes into one fixed buffer, writes it out when full and on Close, and keeps only its
 * first error. StagedFile opens such a file on a mkostemp name and renames it on Commit.
 * StagedFolder makes a mkdtemp folder for callers to fill through path() and renames it on Commit,
 * swapping out an earlier trace folder when one is there. Each destructor removes whatever was not
 * committed.
 */
#include "viewer/export/staged_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kvo {

namespace {

// mkostemp creates files with mode 0600 and mkdtemp creates folders with 0700, so these modes are
// applied before the rename to make outputs readable as usual.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

std::string Reason(int errnoValue) {
    return std::strerror(errnoValue);
}

// "<folder>/.<name>.<tag>-XXXXXX" beside `finalPath`, as a mkstemp pattern.
std::string TempPattern(const std::string& finalPath, const char* tag) {
    const std::filesystem::path target(finalPath);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    std::string name = target.filename().string();
    // A path ending in a separator has an empty filename, and "export" is used then. For example,
    // "out/run.json" with tag "part" gives "out/.run.json.part-XXXXXX", and a bare "run.json"
    // gives "./.run.json.part-XXXXXX", so the temporary is always in the final path's own folder.
    if (name.empty())
        name = "export";
    return (folder / ("." + name + "." + tag + "-XXXXXX")).string();
}

void RemoveTree(const std::string& path) {
    // Errors go into ec and are dropped, so cleanup never throws, even from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// An earlier trace folder may be replaced; anything else is the user's.
bool ReplaceableFolder(const std::string& path) {
    // A missing path or a stat error reads as false through ec, and Commit then reports the
    // rename's own error.
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path) / "metadata", ec);
}

}  // namespace

// --- BufferedFile ---

BufferedFile::~BufferedFile() {
    // Closes without flushing or syncing, so any bytes still buffered and not passed through Close
    // are dropped.
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<OutputError> BufferedFile::Create(const std::string& path,
                                                const std::string& shownPath) {
    // O_EXCL makes this fail with EEXIST when the path exists, so an existing file is never
    // overwritten. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return OutputError{shownPath, Reason(errno)};
    Adopt(fd, shownPath);
    return std::nullopt;
}

void BufferedFile::Adopt(int fd, const std::string& shownPath) {
    fd_ = fd;
    path_ = shownPath;
    // Reserving the whole buffer once means Write's inserts never reallocate, because Write
    // flushes as soon as the buffer is full.
    buffer_.reserve(kBufferSize);
}

void BufferedFile::Fail(int errnoValue) {
    if (!error_)
        error_ = OutputError{path_, Reason(errnoValue)};
}

// A partial write advances through the buffer, and EINTR retries the same bytes. Any other error
// is recorded and ends the loop through error_. The buffer is cleared in every case, so bytes not
// written after a failure are discarded.
void BufferedFile::Flush() {
    const uint8_t* p = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0 && !error_) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0) {
            if (errno != EINTR)
                Fail(errno);
            continue;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void BufferedFile::Write(const void* data, std::size_t size) {
    if (fd_ < 0 || error_)
        return;
    // size_ counts every byte handed in, including bytes still buffered. A write is copied in
    // chunks. For example, if 10 bytes of room are left and 25 bytes come in, 10 fill the buffer,
    // it flushes, and 15 are buffered.
    size_ += size;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const std::size_t room = kBufferSize - buffer_.size();
        const std::size_t n = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + n);
        bytes += n;
        size -= n;
        if (buffer_.size() == kBufferSize)
            Flush();
    }
}

std::optional<OutputError> BufferedFile::Close() {
    // A second Close, or a Close on a file that was never opened, only returns the stored error.
    if (fd_ < 0)
        return error_;
    Flush();
    // fsync runs only when every write succeeded, so the data is on disk before a caller renames
    // the file into place. close runs in every case so the descriptor is released.
    if (!error_ && ::fsync(fd_) != 0)
        Fail(errno);
    if (::close(fd_) != 0)
        Fail(errno);
    fd_ = -1;
    return error_;
}

// --- StagedFile ---

StagedFile::~StagedFile() {
    // An empty tempPath_ means Open never succeeded, so nothing of its own is unlinked.
    if (!tempPath_.empty() && !committed_)
        ::unlink(tempPath_.c_str());
}

std::optional<OutputError> StagedFile::Open(const std::string& finalPath) {
    finalPath_ = finalPath;
    std::string pattern = TempPattern(finalPath, "part");
    // mkostemp replaces the XXXXXX in place and creates the file exclusively, which is why it is
    // given a mutable copy of the pattern.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return OutputError{finalPath, Reason(errno)};
    tempPath_ = pattern;
    ::fchmod(fd, kFileMode);
    // Errors name the final path, not the hidden temporary.
    file_.Adopt(fd, finalPath);
    return std::nullopt;
}

std::optional<OutputError> StagedFile::Commit() {
    // A write or sync failure leaves the final path untouched, and the temporary is left for the
    // destructor to remove.
    if (auto error = file_.Close())
        return error;
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
        return OutputError{finalPath_, Reason(errno)};
    committed_ = true;
    return std::nullopt;
}

// --- StagedFolder ---

StagedFolder::~StagedFolder() {
    if (!tempPath_.empty() && !committed_)
        RemoveTree(tempPath_);
}

std::optional<OutputError> StagedFolder::Open(const std::string& finalPath) {
    finalPath_ = finalPath;
    // Trailing slashes are dropped so the temporary is a sibling, not a child: "out/trace/"
    // becomes "out/trace", giving "out/.trace.part-XXXXXX". A lone "/" is kept.
    while (finalPath_.size() > 1 && finalPath_.back() == '/')
        finalPath_.pop_back();
    std::string pattern = TempPattern(finalPath_, "part");
    if (::mkdtemp(pattern.data()) == nullptr)
        return OutputError{finalPath_, Reason(errno)};
    tempPath_ = pattern;
    return std::nullopt;
}

std::optional<OutputError> StagedFolder::Commit() {
    ::chmod(tempPath_.c_str(), kFolderMode);
    // Renaming onto a missing path or an empty folder succeeds here. Renaming onto a non-empty
    // folder fails with ENOTEMPTY or EEXIST.
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) == 0) {
        committed_ = true;
        return std::nullopt;
    }
    const int renameError = errno;
    // Only those two errors on a folder holding an earlier trace lead to a swap. Any other case
    // reports the rename's error and leaves the temporary for the destructor.
    if ((renameError != ENOTEMPTY && renameError != EEXIST) || !ReplaceableFolder(finalPath_))
        return OutputError{finalPath_, Reason(renameError)};
    // Swap the earlier trace out, the new one in, then drop the earlier one.
    std::string old = TempPattern(finalPath_, "old");
    // The earlier trace is renamed onto a fresh empty folder, which rename allows. If either step
    // fails, the empty folder is removed and the earlier trace stays where it was.
    if (::mkdtemp(old.data()) == nullptr || ::rename(finalPath_.c_str(), old.c_str()) != 0) {
        const int e = errno;
        RemoveTree(old);
        return OutputError{finalPath_, Reason(e)};
    }
    // If the new folder cannot move in, the earlier trace is renamed back to the final path.
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        const int e = errno;
        ::rename(old.c_str(), finalPath_.c_str());
        return OutputError{finalPath_, Reason(e)};
    }
    // Marked committed before the earlier trace is deleted, so the destructor leaves the now-final
    // folder alone.
    committed_ = true;
    RemoveTree(old);
    return std::nullopt;
}

}  // namespace kvo
