#pragma once
// One find through the listed lines, walked a slice at a time so that the
// window stays responsive on millions of lines: from a start row, in one
// direction, wrapping, every line once, until the first line that contains
// the find text.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvo {

class EventBufferLines;

// A line contains the find text; without matchCase both are compared in
// lower case.
bool LineMatches(std::string_view line, std::string_view findText, bool matchCase);

class LineSearch {
  public:
    enum class State { kRunning, kFound, kNotFound };

    // Searches `count` lines from `start` (taken modulo count), `step` +1 or
    // -1. Nothing to search (count 0) ends at once without a hit. `listing`
    // names the filling of the list it was made for.
    LineSearch(int32_t start,
               int step,
               std::string_view text,
               bool matchCase,
               int32_t count,
               uint64_t listing = 0);

    // Looks at up to `budget` more lines of `lines` (which must still hold
    // `count` lines).
    State Step(const EventBufferLines& lines, int32_t budget);

    State state() const { return state_; }
    // The row found; -1 until then.
    int32_t Hit() const { return hit_; }
    int32_t LinesSearched() const { return searched_; }
    int32_t LineCount() const { return count_; }
    uint64_t Listing() const { return listing_; }

  private:
    int32_t row_ = 0;
    int step_ = 1;
    std::string text_;
    bool matchCase_ = false;
    int32_t count_ = 0;
    uint64_t listing_ = 0;
    int32_t searched_ = 0;
    int32_t hit_ = -1;
    State state_ = State::kRunning;
};

}  // namespace kvo
