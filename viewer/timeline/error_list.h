#pragma once
// The text of the Event Error Window: the kernel's error buffer listed
// oldest entry first, or the last error number when the kernel keeps no
// buffer.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/platform/canvas.h"

namespace kvo {

class HandleNames;

struct ErrorBufferEntry {
    uint32_t etime = 0;        // kernel tick count
    uint32_t errorNumber = 0;  // 0 = unused slot
    uint32_t handle = 0;       // causing handle
};

// What the window reads of the current data set.
struct ErrorBufferInfo {
    bool present = false;  // the kernel has an error buffer
    std::vector<ErrorBufferEntry> entries;
    uint32_t errorCounter = 0;  // kvo_errctr
    uint32_t bufferSize = 0;    // configured entries the counter is compared with
    uint32_t ticksPerSecond = 0;
    uint8_t lastError = 0;  // kvo_errno
    uint32_t dataFileVersion = 0;
    // Error names by number (empty: no table).
    std::vector<std::string> errorNames;
    // Names a causing handle other than 0, 1, 2 (null, or an empty name:
    // unknown); must outlive the info.
    const HandleNames* handles = nullptr;
};

// Where the Event Error Window reads the error buffer of the current data set.
class ErrorBufferSource {
  public:
    virtual ~ErrorBufferSource() = default;
    virtual ErrorBufferInfo ErrorBuffer() = 0;
};

// One row of the window's text.
struct ErrorRow {
    std::string text;
    bool red = false;
};

class ErrorList {
  public:
    static constexpr int32_t kRowHeight = 18;
    static constexpr int32_t kContentWidth = 900;
    static constexpr const char* kOverflowText =
        "    ERROR BUFFER OVERFLOWED. Older errors have been overwritten";
    static constexpr const char* kHeaderText = " etime   ApproxTime   Rep/Caused By    Error";

    // 5 without a buffer but with a last error; else 1 + the leading used entries.
    static int32_t errorRowCount(const ErrorBufferInfo& info);
    // The rows in display order.
    static std::vector<ErrorRow> Rows(const ErrorBufferInfo& info);
    static std::string HandleText(const ErrorBufferInfo& info, uint32_t handle);
    // Draws the rows; returns the content height, (rows after the fixed texts
    // or the last listed entry + 1) x 18.
    static int32_t Paint(Canvas& canvas, const ErrorBufferInfo& info, Point scroll);
};

}  // namespace kvo
