#pragma once
// Which marks open and close a run bar on a timeline line, and which are
// error dots: shared by the row painter and its per-line run tables.

#include "viewer/capture/event_record.h"

namespace kvo {

inline bool IsRunStart(int kind) {
    return kind == kEventTaskSwitch || kind == kEventLsrEnter || kind == kEventIsrEnter;
}
inline bool IsRunEnd(int kind) {
    return kind == 2 || kind == kEventLsrExit || kind == kEventIsrExit;
}
inline bool IsErrorMark(int kind) {
    return kind == kEventError || kind == kEventErrorWithOffset;
}
// The end kind that closes a start kind.
inline int EndOf(int startKind) {
    switch (startKind) {
        case kEventTaskSwitch:
            return 2;
        case kEventLsrEnter:
            return kEventLsrExit;
        default:
            return kEventIsrExit;
    }
}

}  // namespace kvo
