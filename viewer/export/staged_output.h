#pragma once
// Outputs that appear whole or not at all: a file or a folder is written
// under a temporary name beside its final one and renamed into place only
// once everything in it was written; an abandoned one is removed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

// What went wrong with which file, in the system's words.
struct OutputError {
    std::string path;
    std::string reason;

    std::string Message() const { return path + ": " + reason; }
};

// An output file written through one fixed buffer. The first failure is
// kept and every later write is skipped.
class BufferedFile {
  public:
    static constexpr std::size_t kBufferSize = 1 << 20;

    BufferedFile() = default;
    ~BufferedFile();
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Creates `path` (it must not exist yet); errors name `shownPath`.
    std::optional<OutputError> Create(const std::string& path, const std::string& shownPath);
    // Takes over an open descriptor; errors name `shownPath`.
    void Adopt(int fd, const std::string& shownPath);

    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    // Flushes, syncs to disk and closes; the first failure of the file.
    std::optional<OutputError> Close();

    const std::optional<OutputError>& error() const { return error_; }
    uint64_t size() const { return size_; }

  private:
    void Flush();
    void Fail(int errnoValue);

    int fd_ = -1;
    std::string path_;
    std::vector<uint8_t> buffer_;
    uint64_t size_ = 0;
    std::optional<OutputError> error_;
};

// A file that replaces `finalPath` only on Commit.
class StagedFile {
  public:
    StagedFile() = default;
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    std::optional<OutputError> Open(const std::string& finalPath);
    BufferedFile& file() { return file_; }
    // Closes the file and renames it over the final path.
    std::optional<OutputError> Commit();

  private:
    std::string finalPath_;
    std::string tempPath_;
    BufferedFile file_;
    bool committed_ = false;
};

// A folder that replaces `finalPath` only on Commit. An existing folder is
// replaced when it is empty or holds an earlier trace (a "metadata" file);
// any other folder is left alone and Commit fails.
class StagedFolder {
  public:
    StagedFolder() = default;
    ~StagedFolder();
    StagedFolder(const StagedFolder&) = delete;
    StagedFolder& operator=(const StagedFolder&) = delete;

    std::optional<OutputError> Open(const std::string& finalPath);
    // Where the files go while the folder is being written.
    const std::string& path() const { return tempPath_; }
    std::optional<OutputError> Commit();

  private:
    std::string finalPath_;
    std::string tempPath_;
    bool committed_ = false;
};

}  // namespace kvo
