#pragma once
// The line orderings behind the timelines window's sort commands. Each works
// on the capture's line list in place with selection sorts that move the
// chosen line before the current position, so lines never chosen keep their
// previous order at the end.

#include <cstdint>
#include <string>

#include "viewer/timeline/timeline_data.h"

namespace kvo {

enum SortType : int32_t {
    kSortAlphabetical = 1,
    kSortStackUsed = 2,
    kSortCpuShare = 3,
    kSortTimeAfterReference = 4,
};

// Where the stack sort finds each task's high-water mark.
class StackUseSource {
  public:
    virtual ~StackUseSource() = default;
    // Stack high-water mark of a task line in bytes (0 unknown).
    virtual uint32_t StackUsed(const EVENT_LIST_TYPE& line) = 0;
};

// Key of the alphabetical sort: the upper-cased name, behind "ZZZ" when it
// does not begin with a letter or later character.
std::string AlphabeticalKey(const std::string& name);

void SortAlphabetically(const TimelineData& data);
void SortByCpuShare(const TimelineData& data);
void SortByStackUsed(const TimelineData& data, StackUseSource& stackUsed);
// Running line at the reference time first, then by next activity.
void SortByTimeAfter(const TimelineData& data, double referenceTime);

// Dispatches a sort command.
void SortLines(const TimelineData& data,
               int32_t sortType,
               double referenceTime,
               StackUseSource& stackUsed);

}  // namespace kvo
