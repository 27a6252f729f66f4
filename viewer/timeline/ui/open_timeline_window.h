#pragma once
// The one call the application makes to show the timelines window.

#include "viewer/timeline/ui/split_window_frame.h"

namespace kvo {

// Creates and shows the Graphical Analysis Tool window over the session;
// the caller owns it (it is not deleted on close).
CSplitWindowFrame* OpenTimelineWindow(TimelineSession& session,
                                      TimelineMessages messages = {},
                                      QWidget* parent = nullptr);

}  // namespace kvo
