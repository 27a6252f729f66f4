/*
 * Maps the eight event-kind switches to the text classes they list through one fixed table, and
 * keeps the all switch in step with them. Toggle and ToggleAll are the only writers of the switch
 * state; Lists serves line-by-line filtering and ToListing hands the same state to the shared
 * listing walk.
 */
#include "viewer/eventbuffer/event_switches.h"

#include <algorithm>

namespace kvo {

namespace {
// Text class per switch, in switch order.
constexpr std::array<int32_t, kEventKindSwitchCount> kClassOfSwitch = {1, 2, 3, 8, 13, 6, 9, 4};
}  // namespace

std::optional<EventKindSwitch> EventKindSwitches::ForTextClass(int32_t textClass) {
    // Linear scan of the table; a class in no entry, such as kUnlistedTextClass (10), gets no
    // switch, so Lists reports it unlisted.
    for (std::size_t i = 0; i < kClassOfSwitch.size(); ++i) {
        if (kClassOfSwitch[i] == textClass)
            return static_cast<EventKindSwitch>(i);
    }
    return std::nullopt;
}

int32_t EventKindSwitches::TextClassOf(EventKindSwitch which) {
    return kClassOfSwitch[Index(which)];
}

void EventKindSwitches::Toggle(EventKindSwitch which) {
    bool& sw = on_[Index(which)];
    sw = !sw;
    // Between the extremes the all switch keeps its last value: turning one switch off from all-on
    // leaves the all switch on until every switch is off.
    if (!sw && std::none_of(on_.begin(), on_.end(), [](bool b) { return b; }))
        all_ = false;
    if (sw && std::all_of(on_.begin(), on_.end(), [](bool b) { return b; }))
        all_ = true;
}

void EventKindSwitches::ToggleAll() {
    all_ = !all_;
    on_.fill(all_);
}

bool EventKindSwitches::Lists(int32_t textClass) const {
    const auto which = ForTextClass(textClass);
    return which && IsOn(*which);
}

EventSwitches EventKindSwitches::ToListing() const {
    EventSwitches s;
    s.task = IsOn(EventKindSwitch::kTask);
    s.lsr = IsOn(EventKindSwitch::kLsr);
    s.isr = IsOn(EventKindSwitch::kIsr);
    s.ssr = IsOn(EventKindSwitch::kSsr);
    s.portal = IsOn(EventKindSwitch::kPortal);
    s.error = IsOn(EventKindSwitch::kError);
    s.invoke = IsOn(EventKindSwitch::kInvoke);
    s.user = IsOn(EventKindSwitch::kUser);
    return s;
}

}  // namespace kvo
