#pragma once
// Where the event buffer window gets its lines: the record count, each
// record's text class and time cheaply (for filtering a million records
// without formatting them), and a record's full line on demand.

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/capture/event_listing.h"
#include "viewer/platform/canvas.h"

namespace kvo {

class EventKindSwitches;

// One listed line as the formatter gives it.
struct FormattedEventLine {
    std::string text;
    int32_t textClass = 0;
    Color colour = colors::kBlack;
    double time = 0.0;
};

class EventLineSource {
  public:
    virtual ~EventLineSource() = default;
    // Records to walk: indexes 0 .. RecordCount() - 1.
    virtual int32_t RecordCount() const = 0;
    // The text class the record's line will have; 0 outside the records.
    virtual int32_t TextClassOf(int32_t index) const = 0;
    // The record's time in seconds; 0 outside the records.
    virtual double TimeOf(int32_t index) const = 0;
    // The record's line, the same whatever was formatted before.
    virtual FormattedEventLine Format(int32_t index) const = 0;
    // Hands the whole listing to `sink` when the source has a walk of its
    // own (true when the sink took all of it); nothing to let the list walk
    // it line by line.
    virtual std::optional<bool> WriteListing(const EventKindSwitches&, const ListingSink&) const {
        return std::nullopt;
    }
};

}  // namespace kvo
