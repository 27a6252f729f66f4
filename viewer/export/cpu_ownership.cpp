/*
 * Implements the state that Feed and Finish compare before and after each record: a handle-to-line
 * map built once from the capture, the current task, the running LSR and a stack of ISR line
 * positions whose top is the innermost.
 */
#include "viewer/export/cpu_ownership.h"

#include "viewer/capture/line_model.h"

namespace kvo {

// If two lines share a handle, the first position stays, because emplace leaves an existing key
// unchanged.
CpuOwnership::CpuOwnership(const EventTrace& trace) {
    for (std::size_t i = 0; i < trace.lines().size(); ++i)
        lineOfHandle_.emplace(trace.lines()[i].handle, static_cast<int32_t>(i));
    isrs_.reserve(kMaxIsrDepth);
}

int32_t CpuOwnership::LineOf(uint32_t handle) const {
    const auto it = lineOfHandle_.find(handle);
    return it == lineOfHandle_.end() ? -1 : it->second;
}

int32_t CpuOwnership::Owner() const {
    if (!isrs_.empty())
        return isrs_.back();
    return lsr_ >= 0 ? lsr_ : task_;
}

void CpuOwnership::Apply(const EventRecord& r) {
    switch (r.type) {
        case kEventTaskSwitch:
            task_ = LineOf(r.handle);
            break;
        case kEventLsrEnter:
            lsr_ = LineOf(r.p1);
            break;
        case kEventLsrExit:
            lsr_ = -1;
            break;
        case kEventIsrEnter:
            // At kMaxIsrDepth the innermost entry is replaced instead of pushed, so the stack
            // never grows past that depth.
            if (isrs_.size() == static_cast<std::size_t>(kMaxIsrDepth))
                isrs_.back() = LineOf(r.p1);
            else
                isrs_.push_back(LineOf(r.p1));
            break;
        case kEventIsrExit:
            if (!isrs_.empty())
                isrs_.pop_back();
            break;
        default:
            break;
    }
}

}  // namespace kvo
