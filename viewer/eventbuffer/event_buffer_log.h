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

namespace kvo {

// A line contains the find text; without matchCase both are compared in
// lower case.
bool LineMatches(std::string_view line, std::string_view findText, bool matchCase);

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

    // The listing with the current switches, "\r\n" after each line.
    std::string ListingText() const;

    double scrollTime() const { return scrollTime_; }
    int32_t scrollLine() const { return scrollLine_; }

  private:
    void RememberTopTime();
    void ScrollToScrollLine();
    // Walks every line once from `start` in the direction, wrapping.
    std::optional<int32_t> Search(int32_t start,
                                  int step,
                                  std::string_view text,
                                  bool matchCase) const;
    void ShowHit(int32_t row);

    EventKindSwitches switches_;
    EventBufferLines lines_;
    double scrollTime_ = kInitialScrollTime;
    int32_t scrollLine_ = kNoScrollRow;
    int32_t top_ = 0;
    int32_t selected_ = -1;
    int32_t visibleRows_ = std::numeric_limits<int32_t>::max();
};

}  // namespace kvo
