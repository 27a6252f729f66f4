#pragma once
// The event listing: every record's one-line text in record order, filtered
// by the switches of its text class. The event buffer window lists it, and
// its save, copy and `kvotool events` write its text form.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/platform/canvas.h"

namespace kvo {

class EventText;
class EventTrace;

// Which text classes are listed; all on by default.
struct EventSwitches {
    bool task = true;    // class 1
    bool lsr = true;     // class 2
    bool isr = true;     // class 3
    bool ssr = true;     // class 8
    bool portal = true;  // class 13
    bool error = true;   // class 6
    bool invoke = true;  // class 9
    bool user = true;    // class 4

    // Whether a line of this class is listed; a class without a switch
    // (invalid records, end of data) never is.
    bool Shows(int textClass) const;
    bool AllOn() const;
    bool AllOff() const;
    void SetAll(bool on);
    // Sets the switch named "task", "lsr", "isr", "ssr", "portal", "error",
    // "invoke" or "user"; false for any other name.
    bool Set(const std::string& name, bool on);
};

// One listed line.
struct TraceBufferData {
    Color colour;
    int textClass = 0;
    double time = 0.0;
    std::string text;
};

// The scroll state a refill reads and updates.
inline constexpr double kNoScrollTime = 10000000.0;
inline constexpr double kScrollTimeUsed = 100000000.0;
inline constexpr int32_t kNoScrollLine = 0xFFFFFF;

struct ListingScroll {
    double time = kNoScrollTime;   // the first line after it gives the scroll line
    int32_t line = kNoScrollLine;  // list position found for the time
};

// The two lines of a capture without records.
inline constexpr const char* kNoEventsLine1 = " ";
inline constexpr const char* kNoEventsLine2 =
    "   No Events to Display. Make sure KVO_CFG_EVB is 1 and EVB_SIZE is not zero.";

// Lines longer than this are listed black.
inline constexpr std::size_t kColourLineLimit = 301;

// The listed lines of `trace` formatted by `text`. Colours are kept when
// `colour` is on, black otherwise. The first listed line after scroll.time
// sets scroll.line, and scroll.time then becomes kScrollTimeUsed. Each walk
// starts with a fresh current-LSR name, so every refill lists the same text.
std::vector<TraceBufferData> BuildEventListing(const EventTrace& trace,
                                               EventText& text,
                                               const EventSwitches& switches,
                                               bool colour,
                                               ListingScroll& scroll);

// Takes the listing text piece by piece, each piece whole lines; false stops
// the walk (the output failed).
using ListingSink = std::function<bool(std::string_view)>;

// Gathers lines, each followed by "\r\n", into pieces of about kPieceSize
// bytes for a sink, so that a listing of any size is never held whole.
class ListingChunker {
  public:
    static constexpr std::size_t kPieceSize = std::size_t{64} << 10;

    explicit ListingChunker(const ListingSink& sink);
    // False once the sink has refused a piece; later lines are dropped.
    bool AddLine(std::string_view line);
    // Hands over what is gathered; false when the sink refused any piece.
    bool Finish();

  private:
    bool Flush();

    const ListingSink& sink_;
    std::string piece_;
    bool ok_ = true;
};

// The same walk as text, each line followed by "\r\n", handed to `sink` in
// pieces. False when the sink stopped it.
bool WriteEventListing(const EventTrace& trace,
                       EventText& text,
                       const EventSwitches& switches,
                       const ListingSink& sink);

// The same text from a capture opened with EventTrace::OpenDataFile and not
// yet decoded: decodes it, and formats and hands on each record as its block
// comes out of the decoder, so neither the records nor the text are ever held
// whole. The capture ends decoded, without records. False when the sink
// stopped the text (the decoding still runs to its end).
bool StreamEventListing(EventTrace& trace,
                        EventText& text,
                        const EventSwitches& switches,
                        const ListingSink& sink);

// The same text whole (for small captures and tests).
std::string EventListingText(const EventTrace& trace,
                             EventText& text,
                             const EventSwitches& switches);

}  // namespace kvo
