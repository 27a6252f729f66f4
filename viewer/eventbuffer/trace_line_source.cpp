/*
 * Supplies the event buffer's lines from a decoded trace: text class and time come straight from
 * each record's type and time, while the text comes from an EventText built on first use.
 * EventText keeps a current LSR name between calls, so Format primes it from the nearest earlier
 * LSR record before formatting an LSR-called service. Reset drops the formatter and the LSR index
 * so both are rebuilt for a replaced capture.
 */
#include "viewer/eventbuffer/trace_line_source.h"

#include <algorithm>

#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_record.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_trace.h"
#include "viewer/eventbuffer/event_switches.h"

namespace kvo {

// Lets filtering by class agree with what Format would give without formatting anything; any kind
// not listed maps to kTextInvalid.
int32_t TextClassOfKind(uint32_t kind) {
    switch (kind) {
        case kEventTaskSwitch:
        case kEventTaskAutostop:
            return kTextTask;
        case kEventLsrEnter:
        case kEventLsrExit:
            return kTextLsr;
        case kEventIsrEnter:
        case kEventIsrExit:
            return kTextIsr;
        case kEventUserEvent:
        case kEventUserPrint:
            return kTextUser;
        case kEventError:
        case kEventErrorWithOffset:
            return kTextError;
        case kEventSsrEntry:
        case kEventSsrExit:
        case kEventLsrSsrEntry:
        case kEventLsrSsrExit:
            return kTextService;
        case kEventLsrInvoke:
            return kTextInvoke;
        case kEventPortalEntry:
        case kEventPortalExit:
            return kTextPortal;
        default:
            return kTextInvalid;
    }
}

TraceLineSource::TraceLineSource(const EventTrace& trace,
                                 HandleTable& handles,
                                 const ErrorTableSource& errors)
    : trace_(trace), handles_(handles), errorSource_(&errors) {}

TraceLineSource::TraceLineSource(const EventTrace& trace,
                                 HandleTable& handles,
                                 const kvoErrorsBaseClass* errors)
    : trace_(trace), handles_(handles), fixedErrors_(errors) {}

TraceLineSource::~TraceLineSource() = default;

void TraceLineSource::Reset() {
    text_.reset();
    lsrRecords_.clear();
    lsrIndexed_ = false;
}

EventText& TraceLineSource::Text() const {
    // The error table is read only when the formatter is built: from errorSource_ when set, so a
    // capture of another version is picked up after Reset, otherwise fixedErrors_.
    if (!text_)
        text_ = std::make_unique<EventText>(
            trace_, handles_, errorSource_ ? errorSource_->ErrorTable() : fixedErrors_);
    return *text_;
}

int32_t TraceLineSource::RecordCount() const {
    const auto held = static_cast<int64_t>(trace_.records().size());
    // Clamped to the decoded records, so a recorded count larger than what is held never indexes
    // past them, and a negative count gives 0.
    return static_cast<int32_t>(std::clamp<int64_t>(trace_.recordCount(), 0, held));
}

int32_t TraceLineSource::TextClassOf(int32_t index) const {
    if (index < 0 || index >= RecordCount())
        return 0;
    return TextClassOfKind(trace_.records().type(static_cast<std::size_t>(index)));
}

double TraceLineSource::TimeOf(int32_t index) const {
    if (index < 0 || index >= RecordCount())
        return 0.0;
    return trace_.records().time(static_cast<std::size_t>(index));
}

int32_t TraceLineSource::LsrRecordBefore(int32_t index) const {
    // Built on first need by scanning every record once, then reused until Reset clears it.
    if (!lsrIndexed_) {
        lsrRecords_.clear();
        const int32_t count = RecordCount();
        for (int32_t i = 0; i < count; ++i) {
            const auto kind = trace_.records().type(static_cast<std::size_t>(i));
            if (kind == kEventLsrEnter || kind == kEventLsrExit)
                lsrRecords_.push_back(i);
        }
        lsrIndexed_ = true;
    }
    const auto it = std::lower_bound(lsrRecords_.begin(), lsrRecords_.end(), index);
    // lower_bound finds the first LSR record at or after index, so the one before it is the last
    // strictly before: with LSR records {3, 9}, index 9 gives 3 and index 2 gives -1.
    return it == lsrRecords_.begin() ? -1 : *(it - 1);
}

FormattedEventLine TraceLineSource::Format(int32_t index) const {
    EventText& text = Text();
    EventLine line;
    if (index >= 0 && index < RecordCount()) {
        const auto kind = trace_.records().type(static_cast<std::size_t>(index));
        if (kind == kEventLsrSsrEntry || kind == kEventLsrSsrExit) {
            // Bring the current LSR name to what an ordered walk would have.
            text.ResetCurrentLsr();
            const int32_t lsr = LsrRecordBefore(index);
            if (lsr >= 0)
                text.FormatEventLine(lsr, line);
        }
    }
    // Indexes outside the records skip the priming and go straight to the formatter.
    text.FormatEventLine(index, line);
    return FormattedEventLine{std::move(line.text), line.textClass, line.colour, line.time};
}

std::optional<bool> TraceLineSource::WriteListing(const EventKindSwitches& switches,
                                                  const ListingSink& sink) const {
    // Uses the shared listing walk with the switches converted, so a full listing is not built
    // through Format line by line.
    return WriteEventListing(trace_, Text(), switches.ToListing(), sink);
}

}  // namespace kvo
