/*
 * Writes timing and hex value lines to a log file that is shared behind one mutex. Open first
 * closes any earlier file, then creates the file only when the switch bit is set. Each logging
 * method formats into a buffer of at most kFormatLimit characters and hands it to WriteLine, which
 * rechecks the file under the lock, so a log closed in between just drops the line.
 */
#include "viewer/capture/diagnostics_log.h"

#include "viewer/settings/data_folder.h"

#include <chrono>
#include <climits>

namespace kvo {
namespace {

// Null label or suffix pieces print as nothing instead of reaching %s as null.
const char* OrEmpty(const char* text) {
    return text ? text : "";
}

}  // namespace

bool DiagnosticsLog::Open(const std::string& dataPath, int32_t diagnostics) {
    // Called before taking the guard: Close locks the same non-recursive mutex itself.
    Close();
    if ((diagnostics & kLogSwitch) == 0)
        return false;
    const std::string path = JoinPath(dataPath, kFileName);
    std::lock_guard<std::mutex> guard(mutex_);
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

void DiagnosticsLog::Close() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (file_) {
        std::fflush(file_);
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool DiagnosticsLog::IsOpen() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return file_ != nullptr;
}

uint64_t DiagnosticsLog::Tick() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void DiagnosticsLog::LogTiming(const char* label, uint64_t startTick) {
    if (!IsOpen())
        return;
    const uint64_t now = Tick();
    // Clamps to 0 when startTick lies after now instead of wrapping to a huge value.
    const uint64_t elapsed = now >= startTick ? now - startTick : 0;
    // %i takes an int: 3,000,000,000 ms prints as 2147483647.
    const int ms = elapsed > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(elapsed);
    char line[kFormatLimit + 1];
    std::snprintf(line, sizeof line, "%s%i%s", OrEmpty(label), ms, "mS\r\n");
    WriteLine(line);
}

void DiagnosticsLog::LogText(std::string_view text) {
    // No IsOpen check needed, since WriteLine tests the file itself.
    WriteLine(text.substr(0, kFormatLimit));
}

void DiagnosticsLog::LogHex(const char* label, uint32_t value, const char* suffix) {
    if (!IsOpen())
        return;
    char line[kFormatLimit + 1];
    std::snprintf(line, sizeof line, "%s%x%s", OrEmpty(label), static_cast<unsigned>(value),
                  OrEmpty(suffix));
    WriteLine(line);
}

void DiagnosticsLog::LogHex2(const char* label,
                             uint32_t value1,
                             const char* middle,
                             uint32_t value2,
                             const char* suffix) {
    if (!IsOpen())
        return;
    char line[kFormatLimit + 1];
    std::snprintf(line, sizeof line, "%s%x%s%x%s", OrEmpty(label), static_cast<unsigned>(value1),
                  OrEmpty(middle), static_cast<unsigned>(value2), OrEmpty(suffix));
    WriteLine(line);
}

void DiagnosticsLog::WriteLine(std::string_view formatted) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!file_)
        return;
    // A long label can push the trailing "mS\r\n" past these 200 characters, so it is cut off.
    const std::string_view part = formatted.substr(0, kWriteLimit);
    std::fwrite(part.data(), 1, part.size(), file_);
    // Flushing each line keeps the file current even if Close never runs.
    std::fflush(file_);
}

}  // namespace kvo
