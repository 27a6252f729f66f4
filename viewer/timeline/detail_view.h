#pragma once
// The text area of the Event Detail window: up to nine lines describing the
// event under the pointer, or a short hint when there is none.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/capture/line_model.h"
#include "viewer/platform/canvas.h"

namespace kvo {

// Where the detail text of an event comes from.
class EventDetailSource {
  public:
    virtual ~EventDetailSource() = default;
    // Up to nine lines describing a record found on a line; empty, or an
    // empty first line, for none.
    virtual std::vector<std::string> EventDetail(int32_t recordIndex,
                                                 const EVENT_LIST_TYPE& line) = 0;
};

class DetailView {
  public:
    static constexpr int32_t kRowHeight = 18;
    static constexpr int32_t kContentWidth = 243;
    static constexpr int32_t kContentHeight = 162;
    static constexpr int32_t kMaxLines = 9;

    // The lines painted for the event: the detail text, or the hint (also
    // without a source).
    static std::vector<std::string> Lines(EventDetailSource* source,
                                          int32_t recordIndex,
                                          const EVENT_LIST_TYPE* line);
    static void Paint(Canvas& canvas, const std::vector<std::string>& lines);
};

}  // namespace kvo
