#include "viewer/capture/event_listing.h"

#include "viewer/capture/event_text.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/line_model.h"

namespace kvo {

bool EventSwitches::Shows(int textClass) const {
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

// The one walk both forms share: calls `add` for each listed line.
template <typename Add>
void WalkListing(const EventTrace& trace,
                 EventText& text,
                 const EventSwitches& switches,
                 Add&& add) {
    if (trace.recordCount <= 0) {
        EventLine line;
        line.textClass = kTextError;
        line.colour = colors::kBlack;
        line.text = kNoEventsLine1;
        add(line);
        line.text = kNoEventsLine2;
        add(line);
        return;
    }
    text.ResetCurrentLsr();
    EventLine line;
    const int32_t last = LastRecordIndex(trace);
    for (int32_t i = 0; i <= last; ++i) {
        text.FormatEventLine(i, line);
        if (switches.Shows(line.textClass))
            add(line);
    }
}

}  // namespace

std::vector<TraceBufferData> BuildEventListing(const EventTrace& trace,
                                               EventText& text,
                                               const EventSwitches& switches,
                                               bool colour,
                                               ListingScroll& scroll) {
    std::vector<TraceBufferData> out;
    if (trace.recordCount > 0)
        out.reserve(static_cast<std::size_t>(trace.recordCount));
    const bool empty = trace.recordCount <= 0;
    WalkListing(trace, text, switches, [&](const EventLine& line) {
        TraceBufferData item;
        item.colour = colour && line.text.size() < kColourLineLimit ? line.colour : colors::kBlack;
        item.textClass = line.textClass;
        item.time = line.time;
        item.text = line.text;
        if (!empty && item.time > scroll.time) {
            scroll.line = static_cast<int32_t>(out.size());
            scroll.time = kScrollTimeUsed;
        }
        out.push_back(std::move(item));
    });
    return out;
}

std::string EventListingText(const EventTrace& trace,
                             EventText& text,
                             const EventSwitches& switches) {
    std::string out;
    WalkListing(trace, text, switches, [&out](const EventLine& line) {
        out += line.text;
        out += "\r\n";
    });
    return out;
}

}  // namespace kvo
