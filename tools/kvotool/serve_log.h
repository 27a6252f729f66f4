#pragma once
// The serve command's running log: one line per event on standard output,
// written whole and flushed, from the main thread and the link thread alike.

#include <cstdio>
#include <mutex>
#include <string>

namespace kvo::tool {

class ServeLog {
  public:
    explicit ServeLog(std::FILE* out = stdout) : out_(out) {}
    ServeLog(const ServeLog&) = delete;
    ServeLog& operator=(const ServeLog&) = delete;

    // Writes the text and a newline.
    void Line(const std::string& text);

  private:
    std::mutex mutex_;
    std::FILE* out_;
};

}  // namespace kvo::tool
