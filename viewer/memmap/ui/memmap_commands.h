#pragma once
// The Memory Map window's toolbar command identifiers.

namespace kvo {

enum MemMapCommand : int {
    kCmdOpenDataFile = 32945,
    kCmdPreviousDataFile = 33020,
    kCmdNextDataFile = 33022,
    kCmdDetailWindow = 32906,
    kCmdZoomOut = 33033,
    kCmdZoomIn = 33032,
    kCmdAllRam = 33035,
    kCmdDarOrMpu = 33040,
    kCmdOptions = 32905,
    kCmdHelp = 131,
};

}  // namespace kvo
