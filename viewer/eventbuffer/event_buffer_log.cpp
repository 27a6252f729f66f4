#include "viewer/eventbuffer/event_buffer_log.h"

#include <algorithm>

namespace kvo {

namespace {
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

bool LineMatches(std::string_view line, std::string_view findText, bool matchCase) {
    if (findText.empty())
        return true;
    if (matchCase)
        return line.find(findText) != std::string_view::npos;
    const auto hit = std::search(line.begin(), line.end(), findText.begin(), findText.end(),
                                 [](char a, char b) { return Lower(a) == Lower(b); });
    return hit != line.end();
}

void EventBufferLog::Refill() {
    const int32_t found = lines_.Refill(switches_, scrollTime_);
    if (found != kNoScrollRow) {
        scrollLine_ = found;
        scrollTime_ = kSpentScrollTime;
    }
    selected_ = -1;
    SetTopRow(Count() - visibleRows_);
}

void EventBufferLog::RememberTopTime() {
    if (Count() > 0)
        scrollTime_ = lines_.Time(top_) - kScrollTimeBias;
}

void EventBufferLog::ScrollToScrollLine() {
    SetTopRow(std::min(scrollLine_, Count() - 1));
}

void EventBufferLog::ToggleSwitch(EventKindSwitch which) {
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

std::optional<int32_t> EventBufferLog::Search(int32_t start,
                                              int step,
                                              std::string_view text,
                                              bool matchCase) const {
    const int32_t count = Count();
    if (count <= 0)
        return std::nullopt;
    int32_t row = ((start % count) + count) % count;
    for (int32_t n = 0; n < count; ++n) {
        if (LineMatches(lines_.Text(row), text, matchCase))
            return row;
        row += step;
        if (row >= count)
            row = 0;
        if (row < 0)
            row = count - 1;
    }
    return std::nullopt;
}

void EventBufferLog::ShowHit(int32_t row) {
    if (row > top_ + kHitScrollThreshold)
        SetTopRow(row - kHitRowFromTop);
    else if (row < top_)
        SetTopRow(row);
    Select(row);
}

bool EventBufferLog::FindNext(std::string_view text, bool matchCase) {
    const int32_t from = selected_ >= 0 ? selected_ : top_;
    const auto hit = Search(from + 1, 1, text, matchCase);
    if (hit)
        ShowHit(*hit);
    return hit.has_value();
}

bool EventBufferLog::FindPrevious(std::string_view text, bool matchCase) {
    const int32_t from = selected_ >= 0 ? selected_ : top_;
    const auto hit = Search(from - 1, -1, text, matchCase);
    if (hit)
        ShowHit(*hit);
    return hit.has_value();
}

bool EventBufferLog::FindWhileTyping(std::string_view text, bool matchCase) {
    if (text.size() < static_cast<std::size_t>(kMinTypedFind))
        return false;
    const int32_t from = selected_ >= 0 ? selected_ : top_;
    const auto hit = Search(from, 1, text, matchCase);
    if (hit)
        ShowHit(*hit);
    return hit.has_value();
}

std::string EventBufferLog::ListingText() const {
    return EventBufferLines::ListingText(lines_.source(), switches_);
}

}  // namespace kvo
