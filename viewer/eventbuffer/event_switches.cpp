#include "viewer/eventbuffer/event_switches.h"

#include <algorithm>

namespace kvo {

namespace {
// Text class per switch, in switch order.
constexpr std::array<int32_t, kEventKindSwitchCount> kClassOfSwitch = {1, 2, 3, 8, 13, 6, 9, 4};
}  // namespace

std::optional<EventKindSwitch> EventSwitches::ForTextClass(int32_t textClass) {
    for (std::size_t i = 0; i < kClassOfSwitch.size(); ++i) {
        if (kClassOfSwitch[i] == textClass)
            return static_cast<EventKindSwitch>(i);
    }
    return std::nullopt;
}

int32_t EventSwitches::TextClassOf(EventKindSwitch which) {
    return kClassOfSwitch[Index(which)];
}

void EventSwitches::Toggle(EventKindSwitch which) {
    bool& sw = on_[Index(which)];
    sw = !sw;
    if (!sw && std::none_of(on_.begin(), on_.end(), [](bool b) { return b; }))
        all_ = false;
    if (sw && std::all_of(on_.begin(), on_.end(), [](bool b) { return b; }))
        all_ = true;
}

void EventSwitches::ToggleAll() {
    all_ = !all_;
    on_.fill(all_);
}

bool EventSwitches::Lists(int32_t textClass) const {
    const auto which = ForTextClass(textClass);
    return which && IsOn(*which);
}

}  // namespace kvo
