#pragma once
// Event text: the one-line form of every event record (the event buffer
// listing), the detail form shown for a picked mark, timeline line labels,
// and the reading of user print entries from the captured print ring.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "viewer/capture/service_table.h"
#include "viewer/platform/canvas.h"

namespace kvo {

class EventTrace;
class HandleTable;
class kvoErrorsBaseClass;
struct EventRecord;
struct EVENT_LIST_TYPE;

// Text classes of event lines; the listing's switches and the colours key on them.
enum EventTextClass : int {
    kTextTask = 1,      // task switch, autostop
    kTextLsr = 2,       // LSR enter and exit
    kTextIsr = 3,       // ISR enter and exit
    kTextUser = 4,      // user event, user print
    kTextError = 6,     // error
    kTextService = 8,   // service call and return
    kTextInvoke = 9,    // LSR invoke
    kTextInvalid = 10,  // invalid record, end of data, index out of range
    kTextPortal = 13,   // portal call and return
};

// The colour of a text class (black for a class without one).
Color TextClassColour(int textClass);

// Colour given with the "Invalid Line" text: the value 0xFFFF read as red,
// green, blue bytes from the low end.
inline constexpr Color kInvalidLineColour{255, 255, 0};

// One line of the one-line form.
struct EventLine {
    std::string text;
    int textClass = kTextInvalid;
    Color colour;
    double time = 0.0;
};

// The detail form: nine lines of at most 59 characters.
inline constexpr std::size_t kDetailLines = 9;
inline constexpr std::size_t kDetailLineMax = 59;
using EventDetail = std::array<std::string, kDetailLines>;

// Column header above line labels.
const char* LineLabelHeader();

// Texts of one capture. Names come from `handles` (display names and the
// marked form for error sources) and `errors` (the kernel's error names; null
// gives "Error 0x%x" for every number). Keeps the current LSR name between
// one-line calls, so lines must be formatted in ascending order.
class EventText {
  public:
    static constexpr std::size_t kNameMax = 21;       // display names are cut here
    static constexpr std::size_t kPrintTextMax = 99;  // print entries, NUL included
    static constexpr int kMaxUserValues = 6;

    EventText(const EventTrace& trace, HandleTable& handles, const kvoErrorsBaseClass* errors);

    // The one-line text of record `index`, with its class, colour and time.
    // Outside the record array: "Invalid Line", class 10, colour 0xFFFF, false.
    bool FormatEventLine(int32_t index, EventLine& out);

    // The same for a record held elsewhere (a decoded block on its way),
    // with the same current-LSR name as the walk by index.
    void FormatRecordLine(const EventRecord& record, EventLine& out);

    // The detail form of record `index` picked on `line`; every line is emptied
    // first. False for an index outside the record array or a null line.
    bool FormatEventDetail(int32_t index, const EVENT_LIST_TYPE* line, EventDetail& out);

    // The label of the line at `position` ("%-18.18s   %8.8x" of name and
    // handle); returns the line kind, or -1 when there is no such line.
    int FormatLineLabel(int32_t position, std::string& label) const;

    // The entry at ring `offset`: copies at most maxLength - 1 characters of its
    // text (wrapping at the ring's end) and returns its check word as stored
    // (little-endian load). None when no ring was captured or the offset lies
    // outside it.
    std::optional<uint32_t> ReadPrintEntry(uint32_t offset,
                                           std::size_t maxLength,
                                           std::string& text) const;

    // The text a user print record shows.
    std::string PrintText(const EventRecord& record) const;

    // The subject of services called from an LSR; " " until an LSR enter.
    const std::string& CurrentLsrName() const { return currentLsr_; }
    void ResetCurrentLsr();

    // Names as the texts show them.
    std::string DisplayName(uint32_t handle) const;
    std::string ErrorName(uint32_t error) const;
    std::string ErrorSourceName(uint32_t source) const;

  private:
    const ServiceMatch& Service(uint16_t id);
    int UserValueCount(const EventRecord& r) const;
    std::string CallLine(const EventRecord& r, const std::string& subject);
    std::string ReturnLine(const EventRecord& r, const std::string& subject);
    void CallDetail(const EventRecord& r, EventDetail& out);
    void ReturnDetail(const EventRecord& r, EventDetail& out);
    std::string ReturnValue(const EventRecord& r, int row) const;

    const EventTrace& trace_;
    HandleTable& handles_;
    const kvoErrorsBaseClass* errors_;
    const ServiceTable& services_;
    std::unordered_map<uint16_t, ServiceMatch> serviceCache_;
    std::string currentLsr_ = " ";
};

}  // namespace kvo
