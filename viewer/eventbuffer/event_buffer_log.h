#pragma once
// The logic of the event buffer window without its widgets: the switches,
// the listed lines, the top visible line and the selection, refilling so that
// the first visible event stays in view, and the find commands.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/eventbuffer/event_buffer_lines.h"
#include "viewer/eventbuffer/event_line_source.h"
#include "viewer/eventbuffer/event_switches.h"
#include "viewer/eventbuffer/line_search.h"

namespace kvo {

// The three ways a find starts.
enum class FindKind {
    kNext,      // Next and F3: from the line after the selected (or top) one
    kPrevious,  // Prev: backwards from the line before it
    kTyped,     // typing: from the selected (or top) line itself, 2 characters at least
};

class EventBufferLog {
  public:
    static constexpr double kInitialScrollTime = 10000000.0;
    static constexpr double kSpentScrollTime = 100000000.0;  // only the first line counts
    static constexpr double kScrollTimeBias = 1e-8;
    // A hit further below the top than this is scrolled to kHitRowFromTop.
    static constexpr int32_t kHitScrollThreshold = 15;
    static constexpr int32_t kHitRowFromTop = 10;
    static constexpr int32_t kMinTypedFind = 2;

    explicit EventBufferLog(const EventLineSource& source) : lines_(source) {}

    const EventKindSwitches& switches() const { return switches_; }
    const EventBufferLines& lines() const { return lines_; }
    int32_t Count() const { return lines_.Count(); }

    // Empties and refills the list; the selection goes. Every added line is
    // kept in view, so the refilled list shows its last page.
    void Refill();

    // Switch commands: keep the first visible event, toggle, refill, and put
    // the scroll line at the top.
    void ToggleSwitch(EventKindSwitch which);
    void ToggleAll();

    int32_t TopRow() const { return top_; }
    void SetTopRow(int32_t row);
    // Lines the list shows at once; until the list says, every line fits.
    void SetVisibleRows(int32_t rows) { visibleRows_ = std::max(rows, 1); }
    // -1 when no line is selected.
    int32_t SelectedRow() const { return selected_; }
    void Select(int32_t row);

    // Next (and F3), Prev, and the search while typing. True on a hit, which
    // is then selected (and scrolled to when far below the top).
    bool FindNext(std::string_view text, bool matchCase);
    bool FindPrevious(std::string_view text, bool matchCase);
    bool FindWhileTyping(std::string_view text, bool matchCase);

    // The same finds a slice at a time: BeginFind sets one up (nothing when
    // there is nothing to search), ContinueFind walks it up to `budget` more
    // lines and shows a hit as the finds above do. Dropping a search cancels
    // it and leaves the list as it was; a refill makes it stale.
    std::optional<LineSearch> BeginFind(FindKind kind, std::string_view text, bool matchCase) const;
    LineSearch::State ContinueFind(LineSearch& search, int32_t budget);

    // The listing with the current switches, "\r\n" after each line, handed
    // to `sink` in pieces; false when the sink stopped it.
    bool WriteListing(const ListingSink& sink) const;
    // The same text whole (for small captures and tests).
    std::string ListingText() const;

    double scrollTime() const { return scrollTime_; }
    int32_t scrollLine() const { return scrollLine_; }

  private:
    void RememberTopTime();
    void ScrollToScrollLine();
    bool FindAtOnce(FindKind kind, std::string_view text, bool matchCase);
    void ShowHit(int32_t row);

    EventKindSwitches switches_;
    EventBufferLines lines_;
    double scrollTime_ = kInitialScrollTime;
    int32_t scrollLine_ = kNoScrollRow;
    int32_t top_ = 0;
    int32_t selected_ = -1;
    int32_t visibleRows_ = std::numeric_limits<int32_t>::max();
    uint64_t refills_ = 0;  // names the current filling for searches under way
};

}  // namespace kvo
