#pragma once
// The listed lines of the event buffer window: which records pass the
// switches, in time order. Holds one index per listed line (none while
// every record is listed); the texts are
// formatted only when a line is drawn, searched or written out, so a capture
// of millions of events costs a few megabytes.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/capture/event_listing.h"
#include "viewer/eventbuffer/event_line_source.h"
#include "viewer/eventbuffer/event_switches.h"

namespace kvo {

// The scroll line when no listed line lies after the scroll time.
inline constexpr int32_t kNoScrollRow = 0xFFFFFF;

class EventBufferLines {
  public:
    explicit EventBufferLines(const EventLineSource& source) : source_(source) {}

    // Lists the records that pass the switches (or the two lines of an empty
    // capture). Returns the first listed line whose time is after
    // `scrollTime`, or kNoScrollRow.
    int32_t Refill(const EventKindSwitches& switches, double scrollTime);

    const EventLineSource& source() const { return source_; }
    int32_t Count() const;
    // The line at a row, black unless `colour` is set and it is short enough;
    // an empty line of class 0 outside the rows.
    FormattedEventLine Line(int32_t row, bool colour) const;
    std::string Text(int32_t row) const { return Line(row, false).text; }
    double Time(int32_t row) const;
    // The record a row lists; -1 for the lines of an empty capture and
    // outside the rows.
    int32_t RecordOf(int32_t row) const;

    // The listing: every line that passes the switches followed by "\r\n",
    // without touching the rows (the source's own walk), handed to `sink` in
    // pieces. False when the sink stopped it.
    static bool WriteListing(const EventLineSource& source,
                             const EventKindSwitches& switches,
                             const ListingSink& sink);
    // The same walk over any source, one Format per listed record.
    static bool WriteGenericListing(const EventLineSource& source,
                                    const EventKindSwitches& switches,
                                    const ListingSink& sink);
    // The listing whole (for small captures and tests).
    static std::string ListingText(const EventLineSource& source,
                                   const EventKindSwitches& switches);

  private:
    // Rows of an empty capture hold these instead of record indexes.
    static constexpr int32_t kBlankRow = -1;
    static constexpr int32_t kNoEventsRow = -2;

    // The record or empty-capture entry a row (inside the rows) lists.
    int32_t RowEntry(int32_t row) const;

    const EventLineSource& source_;
    // The records the rows list; empty while every record is listed.
    std::vector<int32_t> rows_;
    int32_t everyRecord_ = 0;  // rows when every record is listed, else 0
};

}  // namespace kvo
