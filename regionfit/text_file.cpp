/*
 * Reads a file as 8-bit text in 64 KiB chunks. Each CR LF pair becomes LF, and reading stops at
 * the first NUL or at maxChars characters. It gives no value when the file is missing, cannot be
 * opened or has a read error.
 */
#include "regionfit/text_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace regionfit {

namespace {

// The file is closed on every return path, including the early ones.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool FileExists(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // The error_code overload reports failures as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::path(path), error);
}

std::optional<std::string> ReadTextFile(const std::string& path, size_t maxChars) {
    if (!FileExists(path)) {
        return std::nullopt;
    }
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return std::nullopt;
    }
    std::string text;
    // Only one chunk's worth is reserved up front; longer texts grow as they are read.
    text.reserve(maxChars < 65536 ? maxChars : 65536);
    char chunk[65536];
    bool pendingCr = false;  // a CR at the end of a chunk waits for its LF
    bool done = false;
    while (!done && text.size() < maxChars) {
        const size_t got = std::fread(chunk, 1, sizeof(chunk), file.get());
        if (got == 0) {
            break;
        }
        for (size_t i = 0; i < got && text.size() < maxChars; ++i) {
            const char c = chunk[i];
            if (c == '\0') {
                done = true;
                break;
            }
            // A held CR is written only when the next character is not LF. "a\r\nb" gives "a\nb",
            // and "a\rb" keeps its CR.
            if (pendingCr) {
                pendingCr = false;
                if (c != '\n') {
                    text.push_back('\r');
                    // The held CR may take the last free place; the current character is then
                    // dropped.
                    if (text.size() >= maxChars) {
                        break;
                    }
                }
            }
            if (c == '\r') {
                pendingCr = true;
                continue;
            }
            text.push_back(c);
        }
    }
    // A CR at the very end of the file has no LF after it, so it stays when there is room.
    if (pendingCr && text.size() < maxChars) {
        text.push_back('\r');
    }
    if (std::ferror(file.get())) {
        return std::nullopt;
    }
    return text;
}

}  // namespace regionfit
