#pragma once
// Reads a text file line by line with a bounded line length, so that a huge
// or binary file can never make a line buffer grow without limit.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace kvo {

class LineReader {
  public:
    // Longest part of a line that is looked at; the rest is skipped or copied.
    static constexpr size_t kMaxLineLength = 2000;

    explicit LineReader(std::FILE* in) : in_(in) {}

    // Reads the start of the next line (at most kMaxLineLength characters,
    // without its line end) into head. False at the end of the file.
    bool ReadHead(std::string& head);

    // Consumes the rest of the line read last. When out is given, the rest and
    // the line end are written there unchanged. False on a write error.
    bool FinishLine(std::FILE* out);

    // Copies everything not yet read to out unchanged. False on a read or write error.
    bool CopyRest(std::FILE* out);

    // True when reading stopped for a read error rather than the file's end.
    bool Failed() const { return std::ferror(in_) != 0; }

  private:
    enum class LineEnd { kNone, kNewline, kEndOfFile, kPending };

    std::FILE* in_;
    LineEnd end_ = LineEnd::kNone;
};

// The line with any NUL and everything after it removed, as a C text would see it.
std::string_view UpToNul(std::string_view line);

}  // namespace kvo
