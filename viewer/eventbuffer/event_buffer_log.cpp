/*
 * Keeps the view state of the event list across refills, and runs the find commands over
 * EventBufferLines. A switch command records the time of the top row, toggles the switch, refills
 * the list and scrolls to the first line after that time. The refill counter marks each filling,
 * so sliced searches begun before a refill end as not found.
 */
#include "viewer/eventbuffer/event_buffer_log.h"

#include <algorithm>

namespace kvo {

void EventBufferLog::Refill() {
    // Bumping the count marks every LineSearch begun before this refill as stale.
    ++refills_;
    const int32_t found = lines_.Refill(switches_, scrollTime_);
    if (found != kNoScrollRow) {
        scrollLine_ = found;
        // Once a scroll line has been found, the scroll time is moved far ahead, so later refills
        // keep that line.
        scrollTime_ = kSpentScrollTime;
    }
    selected_ = -1;
    // Shows the last page: with 100 lines and 20 visible, the top row becomes 80. While
    // visibleRows_ is still the int maximum, the difference is negative and is clamped to 0.
    SetTopRow(Count() - visibleRows_);
}

void EventBufferLog::RememberTopTime() {
    if (Count() > 0)
        scrollTime_ = lines_.Time(top_) - kScrollTimeBias;
}

void EventBufferLog::ScrollToScrollLine() {
    // kNoScrollRow, or a line past the end, lands on the last line.
    SetTopRow(std::min(scrollLine_, Count() - 1));
}

void EventBufferLog::ToggleSwitch(EventKindSwitch which) {
    // The time must be read before the toggle, while top_ still indexes the old rows.
    RememberTopTime();
    switches_.Toggle(which);
    Refill();
    ScrollToScrollLine();
}

void EventBufferLog::ToggleAll() {
    RememberTopTime();
    switches_.ToggleAll();
    Refill();
    ScrollToScrollLine();
}

void EventBufferLog::SetTopRow(int32_t row) {
    top_ = std::clamp(row, 0, std::max(Count() - 1, 0));
}

void EventBufferLog::Select(int32_t row) {
    selected_ = (row >= 0 && row < Count()) ? row : -1;
}

void EventBufferLog::ShowHit(int32_t row) {
    // With the top at 0, a hit at row 40 puts the top at 30. A hit between rows 0 and 15 leaves
    // the view alone.
    if (row > top_ + kHitScrollThreshold)
        SetTopRow(row - kHitRowFromTop);
    else if (row < top_)
        SetTopRow(row);
    Select(row);
}

std::optional<LineSearch> EventBufferLog::BeginFind(FindKind kind,
                                                    std::string_view text,
                                                    bool matchCase) const {
    if (kind == FindKind::kTyped && text.size() < static_cast<std::size_t>(kMinTypedFind))
        return std::nullopt;
    if (Count() <= 0)
        return std::nullopt;
    // Next starts one line after this row, Previous one line before it, and a typed find starts on
    // the row itself.
    const int32_t from = selected_ >= 0 ? selected_ : top_;
    switch (kind) {
        case FindKind::kNext:
            return LineSearch(from + 1, 1, text, matchCase, Count(), refills_);
        case FindKind::kPrevious:
            return LineSearch(from - 1, -1, text, matchCase, Count(), refills_);
        case FindKind::kTyped:
            break;
    }
    return LineSearch(from, 1, text, matchCase, Count(), refills_);
}

LineSearch::State EventBufferLog::ContinueFind(LineSearch& search, int32_t budget) {
    if (search.state() != LineSearch::State::kRunning)
        return search.state();
    // Stops the search at once if Refill has run since it began.
    if (search.Listing() != refills_)
        return LineSearch::State::kNotFound;  // the list was refilled under it
    const LineSearch::State state = search.Step(lines_, budget);
    if (state == LineSearch::State::kFound)
        ShowHit(search.Hit());
    return state;
}

bool EventBufferLog::FindAtOnce(FindKind kind, std::string_view text, bool matchCase) {
    auto search = BeginFind(kind, text, matchCase);
    // An unlimited budget lets one ContinueFind call finish the whole search.
    return search &&
           ContinueFind(*search, std::numeric_limits<int32_t>::max()) == LineSearch::State::kFound;
}

bool EventBufferLog::FindNext(std::string_view text, bool matchCase) {
    return FindAtOnce(FindKind::kNext, text, matchCase);
}

bool EventBufferLog::FindPrevious(std::string_view text, bool matchCase) {
    return FindAtOnce(FindKind::kPrevious, text, matchCase);
}

bool EventBufferLog::FindWhileTyping(std::string_view text, bool matchCase) {
    return FindAtOnce(FindKind::kTyped, text, matchCase);
}

bool EventBufferLog::WriteListing(const ListingSink& sink) const {
    // Uses the current switches, so the written text matches the rows a refill would list.
    return EventBufferLines::WriteListing(lines_.source(), switches_, sink);
}

std::string EventBufferLog::ListingText() const {
    return EventBufferLines::ListingText(lines_.source(), switches_);
}

}  // namespace kvo
