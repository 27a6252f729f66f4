#pragma once
// The optional diagnostics log "LogDiagStandalone.txt": timing and value
// lines, written only when the "diagnostics" setting has bit 0x02.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

namespace kvo {

class DiagnosticsLog {
  public:
    static constexpr char kFileName[] = "LogDiagStandalone.txt";
    static constexpr int32_t kLogSwitch = 0x02;
    static constexpr size_t kFormatLimit = 255;  // characters a line is formatted into
    static constexpr size_t kWriteLimit = 200;   // characters of it that are written

    DiagnosticsLog() = default;
    ~DiagnosticsLog() { Close(); }
    DiagnosticsLog(const DiagnosticsLog&) = delete;
    DiagnosticsLog& operator=(const DiagnosticsLog&) = delete;

    // Creates (empties) the log in the data path when `diagnostics` has
    // bit 0x02; otherwise, or when the file cannot be created, the log stays
    // closed and every write does nothing. True when the log is open.
    bool Open(const std::string& dataPath, int32_t diagnostics);
    // Flushes and closes the log.
    void Close();
    bool IsOpen() const;

    // Milliseconds of a monotonic clock, the start tick of LogTiming.
    static uint64_t Tick();

    // "%s%i%s": label, milliseconds since startTick, "mS\r\n".
    void LogTiming(const char* label, uint64_t startTick);
    // The text as given.
    void LogText(std::string_view text);
    // "%s%x%s"
    void LogHex(const char* label, uint32_t value, const char* suffix);
    // "%s%x%s%x%s"
    void LogHex2(const char* label,
                 uint32_t value1,
                 const char* middle,
                 uint32_t value2,
                 const char* suffix);

  private:
    void WriteLine(std::string_view formatted);

    mutable std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

}  // namespace kvo
