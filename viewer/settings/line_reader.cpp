/*
 * Reads lines in two steps that must alternate. ReadHead takes at most kMaxLineLength characters
 * of a line and records in end_ how it stopped, and FinishLine then uses that record to skip or
 * copy the rest. CopyRest streams whatever is left in bulk, and UpToNul cuts a line at its first
 * NUL.
 */
#include "viewer/settings/line_reader.h"

#include <string_view>

namespace kvo {

bool LineReader::ReadHead(std::string& head) {
    head.clear();
    int c = std::getc(in_);
    if (c == EOF) {
        end_ = LineEnd::kNone;
        return false;
    }
    while (true) {
        if (c == '\n') {
            end_ = LineEnd::kNewline;
            return true;
        }
        head.push_back(static_cast<char>(c));
        // A line of exactly kMaxLineLength characters is marked pending even when a newline
        // follows, so FinishLine then reads and copies that newline itself.
        if (head.size() >= kMaxLineLength) {
            end_ = LineEnd::kPending;
            return true;
        }
        c = std::getc(in_);
        if (c == EOF) {
            end_ = LineEnd::kEndOfFile;
            return true;
        }
    }
}

bool LineReader::FinishLine(std::FILE* out) {
    bool ok = true;
    if (end_ == LineEnd::kPending) {
        int c;
        while ((c = std::getc(in_)) != EOF) {
            if (out && std::putc(c, out) == EOF)
                ok = false;
            if (c == '\n')
                break;
        }
    } else if (end_ == LineEnd::kNewline && out) {
        // After kEndOfFile nothing is written, so a last line without a newline is copied without
        // one.
        ok = std::putc('\n', out) != EOF;
    }
    end_ = LineEnd::kNone;
    return ok;
}

bool LineReader::CopyRest(std::FILE* out) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in_)) > 0) {
        if (std::fwrite(buffer, 1, n, out) != n)
            return false;
    }
    return !Failed();
}

std::string_view UpToNul(std::string_view line) {
    const size_t nul = line.find('\0');
    return nul == std::string_view::npos ? line : line.substr(0, nul);
}

}  // namespace kvo
