#pragma once
// The timelines window's tool bar pictures, drawn in code.

#include <QIcon>

namespace kvo {

// A 20 x 20 picture for the button of a command id (a plain tile for ids
// without a picture of their own).
QIcon MakeTimelineIcon(int command);

}  // namespace kvo
