/*
 * Small appends collect in buffer_ up to kChunk bytes, and larger ones go straight to the file
 * after a flush, so bytes reach the file in append order.
 */
#include "tools/kvotool/sim/byte_sink.h"

#include <cstring>

namespace kvo::sim {

void FileSink::Append(const uint8_t* data, std::size_t size) {
    // size_ counts every byte offered, even after a write has failed.
    size_ += size;
    if (buffer_.size() + size > kChunk)
        Flush();
    if (size >= kChunk) {
        if (ok_ && std::fwrite(data, 1, size, file_) != size)
            ok_ = false;
        return;
    }
    buffer_.insert(buffer_.end(), data, data + size);
}

bool FileSink::Flush() {
    if (!buffer_.empty()) {
        if (ok_ && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size())
            ok_ = false;
        // The buffer is cleared even when writing failed, and once ok_ is false nothing more is
        // written.
        buffer_.clear();
    }
    return ok_;
}

}  // namespace kvo::sim
