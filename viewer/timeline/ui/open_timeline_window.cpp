/*
 * Creates the Graphical Analysis Tool frame over the session and message numbers, shows it and
 * returns it to the caller.
 */
#include "viewer/timeline/ui/open_timeline_window.h"

namespace kvo {

CSplitWindowFrame* OpenTimelineWindow(TimelineSession& session,
                                      TimelineMessages messages,
                                      QWidget* parent) {
    auto* frame = new CSplitWindowFrame(session, messages, parent);
    frame->show();
    return frame;
}

}  // namespace kvo
