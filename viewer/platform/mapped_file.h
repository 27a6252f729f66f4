#pragma once
// MappedFile: the bytes of one file, read-only, for as long as the object
// lives. A regular file is mapped; what cannot be mapped (pipes, devices,
// files whose size the system does not report) is read into memory, only as
// far as the reader asks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kvo {

class MappedFile {
  public:
    // The file at `path`, or none when it cannot be opened for reading.
    static std::optional<MappedFile> Open(const std::string& path);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile();

    // The bytes held so far: the whole file when mapped.
    std::span<const uint8_t> Bytes() const;

    // Whether the file has more bytes than Bytes() holds (read files only).
    bool More() const { return fd_ >= 0 && !ended_; }
    // Reads about as many bytes again as are held; false when nothing more
    // came (end of file or a read error). Bytes() may move.
    bool ReadMore();
    // Whether the file system reported a read error after Bytes().
    bool ReadFailed() const { return failed_; }
    bool Mapped() const { return map_ != nullptr; }

    // Gives the memory of the mapped pages before `offset` back to the system;
    // they stay readable and come back from the file when read again. Calls
    // with growing offsets give back only what is new; a smaller offset
    // than the last starts again from the start (a walk that reads again).
    void ReleaseBefore(std::size_t offset);

  private:
    MappedFile() = default;
    void Close();

    int fd_ = -1;  // open only while more can be read
    void* map_ = nullptr;
    std::size_t mapSize_ = 0;
    std::size_t released_ = 0;  // mapped bytes already given back
    std::vector<uint8_t> read_;
    bool ended_ = false;
    bool failed_ = false;
};

}  // namespace kvo
