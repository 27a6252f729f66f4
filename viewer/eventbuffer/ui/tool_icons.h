#pragma once
// The event buffer window's tool bar pictures, drawn in code: a folder, a
// disk, two sheets, a lettered tile per event switch in its class colour,
// and a question mark.

#include <QIcon>

namespace kvo {

enum class ToolIcon {
    kOpen,
    kSave,
    kCopy,
    kTask,
    kLsr,
    kIsr,
    kSsr,
    kPortal,
    kError,
    kInvoke,
    kUser,
    kAll,
    kHelp,
};

// A 20 x 20 picture for the button.
QIcon MakeToolIcon(ToolIcon which);

}  // namespace kvo
