#pragma once
// The text area of the Event Detail window: up to nine lines describing the
// event under the pointer, or a short hint when there is none.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "viewer/capture/line_model.h"
#include "viewer/platform/canvas.h"

namespace kvo {

// The detail lines of (record index, line); an empty first line = no text.
using DetailTextFn =
    std::function<std::vector<std::string>(int32_t recordIndex, const EVENT_LIST_TYPE* line)>;

class DetailView {
  public:
    static constexpr int32_t kRowHeight = 18;
    static constexpr int32_t kContentWidth = 243;
    static constexpr int32_t kContentHeight = 162;
    static constexpr int32_t kMaxLines = 9;

    // The lines painted for the event: the detail text, or the hint.
    static std::vector<std::string> Lines(const DetailTextFn& text,
                                          int32_t recordIndex,
                                          const EVENT_LIST_TYPE* line);
    static void Paint(Canvas& canvas, const std::vector<std::string>& lines);
};

}  // namespace kvo
