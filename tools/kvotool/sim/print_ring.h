#pragma once
// PrintRing: the target's ring of user print entries. Each entry is a check
// word in the target's byte order followed by a NUL-terminated text that may
// wrap from the ring's end to its start; newer entries overwrite the oldest,
// so a print record whose entry was overwritten no longer finds its check word.

#include <cstdint>
#include <string>
#include <vector>

namespace kvo::sim {

class PrintRing {
  public:
    // `size` 0 means the target keeps no ring.
    PrintRing(uint32_t size, bool bigEndian);

    bool present() const { return !ring_.empty(); }
    uint32_t size() const { return static_cast<uint32_t>(ring_.size()); }

    // Writes an entry and returns its ring offset; its check word is `check`.
    uint32_t Write(uint32_t check, const std::string& text);

    // The ring as the file carries it: the R ring bytes, then the next write
    // offset (4 bytes, little-endian).
    std::vector<uint8_t> FileBytes() const;
    uint32_t writeOffset() const { return next_; }
    uint32_t entries() const { return entries_; }

  private:
    std::vector<uint8_t> ring_;
    bool bigEndian_;
    uint32_t next_ = 0;
    uint32_t entries_ = 0;
};

}  // namespace kvo::sim
