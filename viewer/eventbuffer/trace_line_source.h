#pragma once
// The event buffer window's lines from the session's capture: text class and
// time straight from the decoded records (a refill formats nothing), the line
// text from the event text formatter when a line is shown, searched or
// written out.

#include <cstdint>
#include <memory>
#include <vector>

#include "viewer/eventbuffer/event_line_source.h"

namespace kvo {

class EventText;
class EventTrace;
class HandleTable;
class kvoErrorsBaseClass;

// Text class of a record kind's line (the class the formatter gives it).
int32_t TextClassOfKind(uint32_t kind);

// Where the error-name table of the loaded kernel version comes from; asked
// when the text is next built, as a capture of another version changes it.
class ErrorTableSource {
  public:
    virtual ~ErrorTableSource() = default;
    // Null: numbers only.
    virtual const kvoErrorsBaseClass* ErrorTable() const = 0;
};

class TraceLineSource : public EventLineSource {
  public:
    // All must outlive the source.
    TraceLineSource(const EventTrace& trace, HandleTable& handles, const ErrorTableSource& errors);
    // With the one error-name table of a capture that stays (null: numbers only).
    TraceLineSource(const EventTrace& trace,
                    HandleTable& handles,
                    const kvoErrorsBaseClass* errors);
    ~TraceLineSource() override;

    // Call after the capture was replaced.
    void Reset();

    int32_t RecordCount() const override;
    int32_t TextClassOf(int32_t index) const override;
    double TimeOf(int32_t index) const override;
    FormattedEventLine Format(int32_t index) const override;
    std::optional<bool> WriteListing(const EventKindSwitches& switches,
                                     const ListingSink& sink) const override;

  private:
    EventText& Text() const;
    // The record of the LSR enter or exit last before `index`, -1 when none:
    // services called from an LSR are named after it, so that record is
    // formatted first.
    int32_t LsrRecordBefore(int32_t index) const;

    const EventTrace& trace_;
    HandleTable& handles_;
    const ErrorTableSource* errorSource_ = nullptr;  // null: fixedErrors_ holds
    const kvoErrorsBaseClass* fixedErrors_ = nullptr;
    mutable std::unique_ptr<EventText> text_;
    mutable std::vector<int32_t> lsrRecords_;  // indexes of kinds 6 and 7, ascending
    mutable bool lsrIndexed_ = false;
};

}  // namespace kvo
