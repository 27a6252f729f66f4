#pragma once
// A named pipe and a thread that writes given bytes into it once a reader
// opens it, for tests of readers of files that cannot be mapped.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>
#include <thread>

namespace kvo::testing {

class PipeWriter {
  public:
    // Makes the pipe at `path`; ok() tells whether that worked. The bytes
    // must outlive the writer.
    PipeWriter(const std::string& path, std::span<const uint8_t> bytes)
        : ok_(::mkfifo(path.c_str(), 0600) == 0) {
        if (ok_)
            thread_ = std::thread([path, bytes] { WriteAll(path, bytes); });
    }
    ~PipeWriter() { Join(); }
    PipeWriter(const PipeWriter&) = delete;
    PipeWriter& operator=(const PipeWriter&) = delete;

    bool ok() const { return ok_; }
    // Waits until every byte was written (and the pipe closed).
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }

  private:
    static void WriteAll(const std::string& path, std::span<const uint8_t> bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
            if (n <= 0)
                break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    bool ok_;
    std::thread thread_;
};

}  // namespace kvo::testing
