#include "viewer/eventbuffer/trace_line_source.h"

#include <algorithm>

#include "viewer/capture/event_record.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/event_switches.h"
#include "viewer/kernel/handle_names.h"
#include "viewer/platform/str_format.h"

namespace kvo {

int32_t TextClassOfKind(uint32_t kind) {
    switch (kind) {
        case kEventTaskSwitch:
        case kEventTaskAutostop:
            return 1;
        case kEventLsrEnter:
        case kEventLsrExit:
            return 2;
        case kEventIsrEnter:
        case kEventIsrExit:
            return 3;
        case kEventUserEvent:
        case kEventUserPrint:
            return 4;
        case kEventError:
        case kEventErrorWithOffset:
            return 6;
        case kEventSsrEntry:
        case kEventSsrExit:
        case kEventLsrSsrEntry:
        case kEventLsrSsrExit:
            return 8;
        case kEventLsrInvoke:
            return 9;
        case kEventPortalEntry:
        case kEventPortalExit:
            return 13;
        default:
            return kUnlistedTextClass;
    }
}

namespace {
Color ClassColour(int32_t textClass) {
    switch (textClass) {
        case 1:
            return {0, 0, 255};
        case 2:
        case 9:
            return {0, 180, 0};
        case 3:
        case 6:
            return {255, 0, 0};
        case 8:
            return {0, 0, 128};
        case 10:
            return {180, 180, 180};
        case 13:
            return {255, 0, 255};
        default:
            return colors::kBlack;
    }
}
}  // namespace

TraceLineSource::TraceLineSource(const EventTrace& trace, const HandleNames* names)
    : trace_(trace), names_(names) {}

void TraceLineSource::Reset() {
    lsrRecords_.clear();
    lsrIndexed_ = false;
}

int32_t TraceLineSource::RecordCount() const {
    const auto held = static_cast<int64_t>(trace_.records.size());
    return static_cast<int32_t>(std::clamp<int64_t>(trace_.recordCount, 0, held));
}

int32_t TraceLineSource::TextClassOf(int32_t index) const {
    if (index < 0 || index >= RecordCount())
        return 0;
    return TextClassOfKind(trace_.records[static_cast<std::size_t>(index)].type);
}

double TraceLineSource::TimeOf(int32_t index) const {
    if (index < 0 || index >= RecordCount())
        return 0.0;
    return trace_.records[static_cast<std::size_t>(index)].time;
}

int32_t TraceLineSource::LsrRecordBefore(int32_t index) const {
    if (!lsrIndexed_) {
        lsrRecords_.clear();
        const int32_t count = RecordCount();
        for (int32_t i = 0; i < count; ++i) {
            const auto kind = trace_.records[static_cast<std::size_t>(i)].type;
            if (kind == kEventLsrEnter || kind == kEventLsrExit)
                lsrRecords_.push_back(i);
        }
        lsrIndexed_ = true;
    }
    const auto it = std::lower_bound(lsrRecords_.begin(), lsrRecords_.end(), index);
    return it == lsrRecords_.begin() ? -1 : *(it - 1);
}

std::string TraceLineSource::DisplayName(uint32_t handle) const {
    if (handle == 0)
        return "NULL";
    if (handle == 0xFFFFFFFFu)
        return "INF";
    if (names_)
        return names_->DisplayName(handle);
    return StrFormat("0x%8.8x", handle);
}

FormattedEventLine TraceLineSource::Format(int32_t index) const {
    FormattedEventLine line;
    if (index < 0 || index >= RecordCount()) {
        line.text = "Invalid Line";
        line.textClass = kUnlistedTextClass;
        line.colour = ClassColour(line.textClass);
        return line;
    }
    const EventRecord& r = trace_.records[static_cast<std::size_t>(index)];
    line.time = r.time;
    line.textClass = TextClassOfKind(r.type);
    line.colour = ClassColour(line.textClass);
    std::string subject = DisplayName(r.handle);
    const char* what = "";
    switch (r.type) {
        case kEventEmpty:
            line.text = "            end of data";
            return line;
        case kEventTaskSwitch:
            what = "Task   switch";
            break;
        case kEventTaskAutostop:
            what = "Task   autostop";
            break;
        case kEventSsrEntry:
        case kEventSsrExit:
            what = r.type == kEventSsrEntry ? "SSR    call" : "SSR    return";
            break;
        case kEventLsrSsrEntry:
        case kEventLsrSsrExit: {
            const int32_t lsr = LsrRecordBefore(index);
            const auto& lr = trace_.records[static_cast<std::size_t>(std::max(lsr, 0))];
            subject = lsr < 0                     ? " "
                      : lr.type == kEventLsrEnter ? DisplayName(lr.p1)
                                                  : "Unnamed LSR";
            what = r.type == kEventLsrSsrEntry ? "SSR    call" : "SSR    return";
            break;
        }
        case kEventLsrEnter:
        case kEventLsrExit:
        case kEventIsrEnter:
        case kEventIsrExit:
            subject = DisplayName(r.p1);
            what = r.type == kEventLsrEnter   ? "LSR    enter"
                   : r.type == kEventLsrExit  ? "LSR    exit"
                   : r.type == kEventIsrEnter ? "ISR    enter"
                                              : "ISR    exit";
            break;
        case kEventLsrInvoke:
            subject = DisplayName(r.p1);
            what = "Invk";
            break;
        case kEventError:
        case kEventErrorWithOffset:
            what = "Err";
            break;
        case kEventUserEvent:
            subject = DisplayName(r.p1);
            what = "User   user event";
            break;
        case kEventUserPrint:
            what = "User   print";
            break;
        case kEventPortalEntry:
        case kEventPortalExit:
            what = r.type == kEventPortalEntry ? "Portal call" : "Portal return";
            break;
        default:
            line.text = StrFormat("Invalid record of type %4.4x  ", r.type);
            return line;
    }
    line.text = StrFormat("%.7f  %-18.18s   %s", r.time, subject.c_str(), what);
    return line;
}

}  // namespace kvo
