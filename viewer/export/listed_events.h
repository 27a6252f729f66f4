#pragma once
// The event listing (every switch on) seen as records with named terms: the
// exporters take the same lines as `kvotool events`, in the same order, and
// carry each text as the listing shows it, names whole rather than cut to the
// listing's columns.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "viewer/capture/event_listing.h"
#include "viewer/capture/event_record.h"
#include "viewer/capture/event_text.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/line_model.h"
#include "viewer/capture/service_table.h"
#include "viewer/kernel/handle_names.h"

namespace kvo {

class ListedEvents {
  public:
    // `text` formats the lines (its current-LSR name is reset for the walk);
    // `names` renders service parameters. Both must outlive this object.
    ListedEvents(const EventTrace& trace, EventText& text, const HandleNames& names);

    // Calls visit(index, record, line) for every listed line, in order.
    template <typename Visit>
    void ForEach(Visit&& visit) {
        const EventSwitches all;
        text_.ResetCurrentLsr();
        EventLine line;
        const int32_t last = LastRecordIndex(trace_);
        for (int32_t i = 0; i <= last; ++i) {
            text_.FormatEventLine(i, line);
            if (all.Shows(line.textClass))
                visit(i, trace_.records()[static_cast<std::size_t>(i)], line);
        }
    }

    // Display name of a handle (cut to 21 characters as the texts do).
    std::string Name(uint32_t handle) const { return text_.DisplayName(handle); }
    std::string ErrorSource(uint32_t handle) const { return text_.ErrorSourceName(handle); }
    // Who a line is about: the current LSR for services called from an LSR,
    // else the record's handle. Valid inside the visit of that record.
    std::string Subject(const EventRecord& r) const;

    const ServiceMatch& Service(uint16_t id);
    int ParameterCount(const ServiceMatch& service) const;
    // Parameter n (1 to 6) of a call rendered by its kind.
    std::string Parameter(const EventRecord& r, const ServiceMatch& service, int n) const;

    // Parts of a listed line after its subject column.
    static std::string_view Tail(const EventLine& line);
    // "<started>", "<resume>" or "<missing>" of a task switch.
    static std::string_view SwitchHow(const EventLine& line);
    // The return text of a service or portal return ("VOID", "unknown (suspended)", a value).
    static std::string_view Result(const EventLine& line);
    // The error name of an error line.
    static std::string_view ErrorName(const EventLine& line);
    // The text of a user print line.
    static std::string_view PrintText(const EventLine& line);
    // The number of user values a user event line shows.
    static int UserValueCount(const EventLine& line);

  private:
    const EventTrace& trace_;
    EventText& text_;
    const HandleNames& names_;
    const ServiceTable& services_;
    std::unordered_map<uint16_t, ServiceMatch> serviceCache_;
};

}  // namespace kvo
