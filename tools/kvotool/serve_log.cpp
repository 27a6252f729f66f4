/*
 * Writes each log line whole, with its newline and a flush, under one mutex, so lines from
 * different threads never interleave.
 */
#include "tools/kvotool/serve_log.h"

namespace kvo::tool {

void ServeLog::Line(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace kvo::tool
