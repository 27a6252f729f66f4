/*
 * Matches find text against lines and runs one wrapping search over them in bounded slices.
 * LineSearch keeps its row, the count searched and its state between Step calls, so the caller
 * repeats Step with a budget until the state leaves kRunning.
 */
#include "viewer/eventbuffer/line_search.h"

#include <algorithm>

#include "viewer/eventbuffer/event_buffer_lines.h"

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
    // Only ASCII A to Z are lowered, so any other byte must match exactly.
    const auto hit = std::search(line.begin(), line.end(), findText.begin(), findText.end(),
                                 [](char a, char b) { return Lower(a) == Lower(b); });
    return hit != line.end();
}

LineSearch::LineSearch(int32_t start,
                       int step,
                       std::string_view text,
                       bool matchCase,
                       int32_t count,
                       uint64_t listing)
    : step_(step < 0 ? -1 : 1),
      text_(text),
      matchCase_(matchCase),
      count_(std::max(count, 0)),
      listing_(listing) {
    if (count_ == 0) {
        state_ = State::kNotFound;
        return;
    }
    // Brings any start into range: start -1 with count 5 gives ((-1 % 5) + 5) % 5 = 4, the last
    // row.
    row_ = ((start % count_) + count_) % count_;
}

LineSearch::State LineSearch::Step(const EventBufferLines& lines, int32_t budget) {
    for (int32_t n = 0; n < budget && state_ == State::kRunning; ++n) {
        if (searched_ >= count_) {
            state_ = State::kNotFound;
            break;
        }
        ++searched_;
        if (LineMatches(lines.Text(row_), text_, matchCase_)) {
            hit_ = row_;
            state_ = State::kFound;
            break;
        }
        // Stepping -1 from row 0 wraps to count - 1 and +1 from the last row wraps to 0;
        // searched_, not the row, ends the walk after count lines.
        row_ += step_;
        if (row_ >= count_)
            row_ = 0;
        if (row_ < 0)
            row_ = count_ - 1;
    }
    // Ends the search in the same call that examined the last line instead of needing one more
    // Step.
    if (state_ == State::kRunning && searched_ >= count_)
        state_ = State::kNotFound;
    return state_;
}

}  // namespace kvo
