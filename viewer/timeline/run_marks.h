#pragma once
// Which marks open and close a run bar on a timeline line, and which are
// error dots: shared by the row painter and its per-line run tables.

#include "viewer/capture/event_record.h"
#include "viewer/capture/line_model.h"

namespace kvo {

inline bool IsRunStart(int kind) {
    return kind == kEventTaskSwitch || kind == kEventLsrEnter || kind == kEventIsrEnter;
}
inline bool IsRunEnd(int kind) {
    return kind == kMarkRunEnd || kind == kEventLsrExit || kind == kEventIsrExit;
}
inline bool IsErrorMark(int kind) {
    return kind == kEventError || kind == kEventErrorWithOffset;
}
// The end kind that closes a start kind.
inline int EndOf(int startKind) {
    switch (startKind) {
        case kEventTaskSwitch:
            return kMarkRunEnd;
        case kEventLsrEnter:
            return kEventLsrExit;
        default:
            return kEventIsrExit;
    }
}

}  // namespace kvo
