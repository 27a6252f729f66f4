#pragma once
// Destinations for the streamed event buffer: a buffered file writer that
// holds one fixed chunk in memory whatever the capture's size, and a counter
// that only measures (for benchmarks of the model alone).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace kvo::sim {

class ByteSink {
  public:
    virtual ~ByteSink() = default;
    virtual void Append(const uint8_t* data, std::size_t size) = 0;
    uint64_t size() const { return size_; }

  protected:
    uint64_t size_ = 0;
};

// Appends to an open file through one fixed buffer. Does not own the file.
class FileSink : public ByteSink {
  public:
    static constexpr std::size_t kChunk = 1 << 18;

    explicit FileSink(std::FILE* file) : file_(file) { buffer_.reserve(kChunk); }
    ~FileSink() override { Flush(); }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void Append(const uint8_t* data, std::size_t size) override;
    // Writes what is buffered; false once any write failed.
    bool Flush();
    bool ok() const { return ok_; }

  private:
    std::FILE* file_;
    std::vector<uint8_t> buffer_;
    bool ok_ = true;
};

// Keeps the bytes in memory (small captures only).
class VectorSink : public ByteSink {
  public:
    void Append(const uint8_t* data, std::size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        size_ += size;
    }
    std::vector<uint8_t> bytes;
};

class CountingSink : public ByteSink {
  public:
    void Append(const uint8_t*, std::size_t size) override { size_ += size; }
};

}  // namespace kvo::sim
