#include "viewer/capture/line_model.h"

#include "viewer/capture/event_trace.h"

namespace kvo {

// Placeholder until the line builder lands: marks the timeline as built with no lines.
void BuildLines(EventTrace& trace) {
    trace.lineCount = 0;
    if (trace.flags.timelineBuilt)
        return;
    trace.lines.clear();
    trace.flags.timelineBuilt = true;
}

}  // namespace kvo
