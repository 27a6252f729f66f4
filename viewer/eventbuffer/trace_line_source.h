#pragma once
// The event buffer window's lines from the session's capture: text class and
// time straight from the decoded records, the line text from the event text
// formatter when a line is shown.

#include <cstdint>
#include <vector>

#include "viewer/eventbuffer/event_line_source.h"

namespace kvo {

class EventTrace;
class HandleNames;

// Text class of a record kind's line.
int32_t TextClassOfKind(uint32_t kind);

class TraceLineSource : public EventLineSource {
  public:
    // Both must outlive the source; `names` may be null (handles shown in hex).
    TraceLineSource(const EventTrace& trace, const HandleNames* names);

    // Call after the capture was replaced.
    void Reset();

    int32_t RecordCount() const override;
    int32_t TextClassOf(int32_t index) const override;
    double TimeOf(int32_t index) const override;
    FormattedEventLine Format(int32_t index) const override;

  private:
    // The record of the LSR enter or exit last before `index`, -1 when none:
    // services called from an LSR are named after it.
    int32_t LsrRecordBefore(int32_t index) const;
    std::string DisplayName(uint32_t handle) const;

    const EventTrace& trace_;
    const HandleNames* names_;
    mutable std::vector<int32_t> lsrRecords_;  // indexes of kinds 6 and 7, ascending
    mutable bool lsrIndexed_ = false;
};

}  // namespace kvo
