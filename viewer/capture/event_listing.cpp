/*
 * Builds the event listing of a trace, either as window rows or as text lines ending in "\r\n"
 * that go to a sink in pieces. One shared walk formats each record through EventText and passes
 * each line whose class is switched on to a callback. When there are no records, two fixed lines
 * take their place. StreamEventListing does the same work straight from the decoder's blocks. Each
 * walk first resets the current-LSR name, which formatting carries from one line to the next.
 */
#include "viewer/capture/event_listing.h"

#include <span>

#include "viewer/capture/event_text.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/line_model.h"

namespace kvo {

bool EventSwitches::Shows(int textClass) const {
    // Classes without a case, such as invalid records and end of data, fall to false and are never
    // listed.
    switch (textClass) {
        case kTextTask:
            return task;
        case kTextLsr:
            return lsr;
        case kTextIsr:
            return isr;
        case kTextService:
            return ssr;
        case kTextPortal:
            return portal;
        case kTextError:
            return error;
        case kTextInvoke:
            return invoke;
        case kTextUser:
            return user;
        default:
            return false;
    }
}

bool EventSwitches::AllOn() const {
    return task && lsr && isr && ssr && portal && error && invoke && user;
}

bool EventSwitches::AllOff() const {
    return !task && !lsr && !isr && !ssr && !portal && !error && !invoke && !user;
}

void EventSwitches::SetAll(bool on) {
    task = lsr = isr = ssr = portal = error = invoke = user = on;
}

bool EventSwitches::Set(const std::string& name, bool on) {
    struct Entry {
        const char* name;
        bool EventSwitches::*flag;
    };
    // Member pointers let one table serve every name; the match is exact and case-sensitive, so
    // "Task" returns false.
    static constexpr Entry kEntries[] = {
        {"task", &EventSwitches::task},     {"lsr", &EventSwitches::lsr},
        {"isr", &EventSwitches::isr},       {"ssr", &EventSwitches::ssr},
        {"portal", &EventSwitches::portal}, {"error", &EventSwitches::error},
        {"invoke", &EventSwitches::invoke}, {"user", &EventSwitches::user},
    };
    for (const Entry& e : kEntries) {
        if (name == e.name) {
            this->*e.flag = on;
            return true;
        }
    }
    return false;
}

namespace {

// The two lines of a capture without records.
template <typename Add>
bool AddNoEventsLines(Add&& add) {
    EventLine line;
    line.textClass = kTextError;
    line.colour = colors::kBlack;
    line.text = kNoEventsLine1;
    // Once the sink refuses the first line, the second is not offered.
    if (!add(line))
        return false;
    line.text = kNoEventsLine2;
    return add(line);
}

// The one walk both forms share: calls `add` for each listed line until it
// returns false. False when it was stopped.
template <typename Add>
bool WalkListing(const EventTrace& trace,
                 EventText& text,
                 const EventSwitches& switches,
                 Add&& add) {
    if (trace.recordCount() <= 0)
        return AddNoEventsLines(add);
    text.ResetCurrentLsr();
    EventLine line;
    const int32_t last = LastRecordIndex(trace);
    // Every record is formatted even when its class is hidden, so LSR lines still update the
    // current-LSR name that later service lines print.
    for (int32_t i = 0; i <= last; ++i) {
        text.FormatEventLine(i, line);
        if (switches.Shows(line.textClass) && !add(line))
            return false;
    }
    return true;
}

}  // namespace

std::vector<TraceBufferData> BuildEventListing(const EventTrace& trace,
                                               EventText& text,
                                               const EventSwitches& switches,
                                               bool colour,
                                               ListingScroll& scroll) {
    std::vector<TraceBufferData> out;
    if (trace.recordCount() > 0)
        out.reserve(static_cast<std::size_t>(trace.recordCount()));
    const bool empty = trace.recordCount() <= 0;
    WalkListing(trace, text, switches, [&](const EventLine& line) {
        TraceBufferData item;
        // Example: with colour on, a 400-character line is still black, since only lines under 301
        // characters keep their class colour.
        item.colour = colour && line.text.size() < kColourLineLimit ? line.colour : colors::kBlack;
        item.textClass = line.textClass;
        item.time = line.time;
        item.text = line.text;
        // Positions count listed lines only: with scroll.time 2.5 and listed times 1.0, 2.0 and
        // 3.0, scroll.line becomes 2. Raising scroll.time to kScrollTimeUsed stops later lines
        // from matching. The no-events lines never move the scroll.
        if (!empty && item.time > scroll.time) {
            scroll.line = static_cast<int32_t>(out.size());
            scroll.time = kScrollTimeUsed;
        }
        out.push_back(std::move(item));
        return true;
    });
    return out;
}

ListingChunker::ListingChunker(const ListingSink& sink) : sink_(sink) {
    piece_.reserve(kPieceSize + 512);
}

bool ListingChunker::Flush() {
    if (ok_ && !piece_.empty())
        ok_ = sink_(piece_);
    piece_.clear();
    return ok_;
}

bool ListingChunker::AddLine(std::string_view line) {
    if (!ok_)
        return false;
    piece_ += line;
    piece_ += "\r\n";
    // Lines build up until the piece reaches 64 KiB, and then the whole piece is flushed at once,
    // so every piece ends on a line boundary.
    return piece_.size() < kPieceSize || Flush();
}

bool ListingChunker::Finish() {
    return Flush();
}

bool WriteEventListing(const EventTrace& trace,
                       EventText& text,
                       const EventSwitches& switches,
                       const ListingSink& sink) {
    ListingChunker chunker(sink);
    const bool walked = WalkListing(trace, text, switches, [&chunker](const EventLine& line) {
        return chunker.AddLine(line.text);
    });
    // Finish is called whatever the walk returned; either failure makes the whole call false.
    return chunker.Finish() && walked;
}

bool StreamEventListing(EventTrace& trace,
                        EventText& text,
                        const EventSwitches& switches,
                        const ListingSink& sink) {
    ListingChunker chunker(sink);
    const auto addText = [&chunker](const EventLine& line) { return chunker.AddLine(line.text); };
    text.ResetCurrentLsr();
    EventLine line;
    std::size_t listed = 0;
    bool ok = true;
    trace.DecodeRecords([&](std::span<EventRecord> block) {
        // listed counts decoded records, hidden ones included, so the no-events lines appear only
        // when the decoder yielded none.
        listed += block.size();
        for (const EventRecord& record : block) {
            // The decoder cannot be stopped from here: once the sink has refused, each remaining
            // record is skipped, but the blocks keep coming.
            if (!ok)
                return;
            text.FormatRecordLine(record, line);
            if (switches.Shows(line.textClass))
                ok = addText(line);
        }
    });
    if (listed == 0)
        ok = ok && AddNoEventsLines(addText);
    return chunker.Finish() && ok;
}

std::string EventListingText(const EventTrace& trace,
                             EventText& text,
                             const EventSwitches& switches) {
    std::string out;
    WriteEventListing(trace, text, switches, [&out](std::string_view piece) {
        // This sink never refuses, so the result of WriteEventListing carries nothing and is
        // dropped.
        out += piece;
        return true;
    });
    return out;
}

}  // namespace kvo
