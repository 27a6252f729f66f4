#pragma once
// The eight event-kind switches of the event buffer window and the all
// switch, which remembers its own state between the extremes.

#include <array>
#include <cstdint>
#include <optional>

#include "viewer/capture/event_listing.h"

namespace kvo {

enum class EventKindSwitch : uint8_t { kTask, kLsr, kIsr, kSsr, kPortal, kError, kInvoke, kUser };

inline constexpr int kEventKindSwitchCount = 8;

// Text classes that are never listed (invalid record, end of data).
inline constexpr int32_t kUnlistedTextClass = 10;

class EventKindSwitches {
  public:
    // The switch that lists a text class; none for a class without one.
    static std::optional<EventKindSwitch> ForTextClass(int32_t textClass);
    // The text class a switch lists.
    static int32_t TextClassOf(EventKindSwitch which);

    bool IsOn(EventKindSwitch which) const { return on_[Index(which)]; }
    bool AllOn() const { return all_; }
    // Flips one switch; the all switch goes off when every switch is off and
    // on when every switch is on, and stays as it was otherwise.
    void Toggle(EventKindSwitch which);
    // Sets every switch and the all switch to the opposite of the all switch.
    void ToggleAll();
    // Whether a line of the class is listed.
    bool Lists(int32_t textClass) const;
    // The same switches in the form the shared listing takes.
    EventSwitches ToListing() const;

  private:
    static std::size_t Index(EventKindSwitch which) { return static_cast<std::size_t>(which); }
    std::array<bool, kEventKindSwitchCount> on_{true, true, true, true, true, true, true, true};
    bool all_ = true;
};

}  // namespace kvo
