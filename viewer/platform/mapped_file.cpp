/*
 * Gives read-only access to a file's bytes. Open maps a regular, non-empty file whole and closes
 * its descriptor at once; any other file keeps the descriptor and reads a first block into read_.
 * ReadMore grows that buffer in steps that roughly double it, and it closes the descriptor at end
 * of file or on error, so More() turns false. ReleaseBefore acts only on a mapping. The move
 * operations leave the source with neither descriptor nor mapping, so only one object unmaps or
 * closes them.
 */
#include "viewer/platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kvo {

namespace {

// First and smallest step of reading a file that is not mapped.
constexpr std::size_t kFirstRead = std::size_t{64} << 10;
// Largest single step: a stream never grows the buffer by more at once.
constexpr std::size_t kLargestRead = std::size_t{64} << 20;

std::size_t PageSize() {
    const long size = ::sysconf(_SC_PAGESIZE);
    // 4096 is used when sysconf reports no page size.
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

std::optional<MappedFile> MappedFile::Open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    MappedFile file;
    struct stat st {};
    // Empty files, non-regular files and sizes beyond SIZE_MAX skip mapping and fall through to
    // reading.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<uint64_t>(st.st_size) <= SIZE_MAX) {
        const auto size = static_cast<std::size_t>(st.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            ::madvise(map, size, MADV_SEQUENTIAL);
            ::close(fd);
            file.map_ = map;
            file.mapSize_ = size;
            // ended_ keeps More() false and makes ReadMore do nothing for a mapped file.
            file.ended_ = true;
            return file;
        }
    }
    // A failed mmap also ends up here, reading through the still-open descriptor.
    file.fd_ = fd;
    file.ReadMore();
    return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      map_(std::exchange(other.map_, nullptr)),
      mapSize_(std::exchange(other.mapSize_, 0)),
      released_(std::exchange(other.released_, 0)),
      read_(std::move(other.read_)),
      ended_(other.ended_),
      failed_(other.failed_) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = std::exchange(other.fd_, -1);
        map_ = std::exchange(other.map_, nullptr);
        mapSize_ = std::exchange(other.mapSize_, 0);
        released_ = std::exchange(other.released_, 0);
        read_ = std::move(other.read_);
        ended_ = other.ended_;
        failed_ = other.failed_;
    }
    return *this;
}

MappedFile::~MappedFile() {
    Close();
}

void MappedFile::Close() {
    if (map_ != nullptr)
        ::munmap(map_, mapSize_);
    map_ = nullptr;
    mapSize_ = 0;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::span<const uint8_t> MappedFile::Bytes() const {
    if (map_ != nullptr)
        return {static_cast<const uint8_t*>(map_), mapSize_};
    return read_;
}

bool MappedFile::ReadMore() {
    if (fd_ < 0 || ended_)
        return false;
    const std::size_t held = read_.size();
    // The step equals the bytes held, kept between 64 KiB and 64 MiB. Holding 0 bytes reads 64
    // KiB, holding 1 MiB reads 1 MiB, and holding 100 MiB reads 64 MiB.
    const std::size_t step = std::clamp(held, kFirstRead, kLargestRead);
    read_.resize(held + step);
    std::size_t got = 0;
    // read may return less than asked, so this loops until the step is filled. A return of 0 means
    // end of file, and a negative return other than EINTR means an error.
    while (got < step) {
        const ssize_t n = ::read(fd_, read_.data() + held + got, step - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        failed_ = n < 0;
        ended_ = true;
        break;
    }
    // The buffer is cut back to what actually arrived.
    read_.resize(held + got);
    if (ended_) {
        read_.shrink_to_fit();
        ::close(fd_);
        fd_ = -1;
    }
    // The result is true even when this call reached the end, as long as some bytes came.
    return got > 0;
}

void MappedFile::ReleaseBefore(std::size_t offset) {
    if (map_ == nullptr)
        return;
    const std::size_t page = PageSize();
    // Only whole pages before the offset are given back. With 4096-byte pages, offset 10000 gives
    // end 8192.
    const std::size_t end = std::min(offset, mapSize_) / page * page;
    // A smaller offset is a new walk from the start, which brought the
    // pages before it back.
    if (end < released_)
        released_ = 0;
    if (end == released_)
        return;
    // Advice only: a refusal leaves the pages resident, nothing else.
    ::madvise(static_cast<uint8_t*>(map_) + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}

}  // namespace kvo
