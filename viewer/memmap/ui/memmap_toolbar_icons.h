#pragma once
// The pictures of the Memory Map toolbar, drawn in code so that they stay
// sharp at every screen scale.

#include <QIcon>
#include <QPixmap>

#include "viewer/memmap/ui/memmap_commands.h"

namespace kvo {

// Logical size of a toolbar picture.
inline constexpr int kMemMapIconSize = 16;

// One picture of `command` at the given scale (1 = 16x16 pixels); a null
// pixmap for an unknown command.
QPixmap MemMapToolbarPixmap(MemMapCommand command, int scale);

// The command's icon with its 1x and 2x pictures; empty for an unknown command.
QIcon MemMapToolbarIcon(MemMapCommand command);

// The window's own icon: a small memory map (two bands joined by the
// magnifier's lines), at 16, 32 and 64 pixels.
QIcon MemMapWindowIcon();

// The tooltip shown over the command's button.
const char* MemMapToolbarTip(MemMapCommand command);

}  // namespace kvo
