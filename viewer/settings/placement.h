#pragma once
// Window placements kept in the settings file: one section per window, with
// the single key "windowPlacement" holding ten numbers.

#include <cstdint>
#include <string>
#include <string_view>

namespace kvo {

inline constexpr char kTraceRawPlacementSection[] = "[TRACE_RAW_PLACEMENT]";
inline constexpr char kTimelinePlacementSection[] = "[TIMELINE_PLACEMENT]";
inline constexpr char kTraceErrorPlacementSection[] = "[TRACE_ERROR_PLACEMENT]";
inline constexpr char kTraceDataPlacementSection[] = "[TRACE_DATA_PLACEMENT]";
inline constexpr char kMemUsagePlacementSection[] = "[MEM_USAGE_PLACEMENT]";
inline constexpr char kMemmapPlacementSection[] = "[MEMMAP_PLACEMENT]";

inline constexpr int16_t kPlacementTextSize = 120;

// Show states as the file stores them.
inline constexpr uint32_t kShowNormal = 1;
inline constexpr uint32_t kShowMinimized = 2;
inline constexpr uint32_t kShowMaximized = 3;

// Screen rectangle in pixels; right and bottom are exclusive.
struct PlacementRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const PlacementRect&) const = default;
};

struct WindowPlacement {
    uint32_t flags = 0;
    uint32_t showCmd = kShowNormal;
    int32_t minX = -1;
    int32_t minY = -1;
    int32_t maxX = -1;
    int32_t maxY = -1;
    PlacementRect normal;
    bool operator==(const WindowPlacement&) const = default;
};

// What a top-level window offers for placing it; the Qt windows implement it.
class PlacementWindow {
  public:
    virtual ~PlacementWindow() = default;
    virtual WindowPlacement GetPlacement() const = 0;
    virtual void ApplyPlacement(const WindowPlacement& placement) = 0;
};

// "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d"
std::string FormatPlacement(const WindowPlacement& placement);

// Reads the fields in order for as long as the text yields them; the fields
// after the first that does not parse keep their values in `into`.
// Returns the number of fields read.
int ParsePlacement(std::string_view text, WindowPlacement& into);

// Places the window from the section's saved placement, or at defaultRect
// when the section does not yield exactly one setting; the window is left
// in the normal show state either way.
void RestorePlacement(PlacementWindow& window,
                      const std::string& path,
                      const std::string& header,
                      const PlacementRect& defaultRect);

// Writes the window's current placement into the section. False on failure.
bool SavePlacement(const PlacementWindow& window,
                   const std::string& path,
                   const std::string& header);

// Places the window at the rectangle in the normal show state; the file is not touched.
void SetPlacement(PlacementWindow& window, const PlacementRect& rect);

}  // namespace kvo
