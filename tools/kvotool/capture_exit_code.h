#pragma once
// The exit status the commands that read a capture share.

#include "viewer/capture/event_trace.h"

namespace kvo::tool {

// 0 read, 1 rejected (or a read error), 2 the file cannot be opened.
inline int CaptureExitCode(ReadStatus status) {
    switch (status) {
        case ReadStatus::kRead:
            return 0;
        case ReadStatus::kOpenFailed:
            return 2;
        case ReadStatus::kRejected:
        case ReadStatus::kReadError:
            return 1;
    }
    return 1;
}

}  // namespace kvo::tool
