/*
 * Keeps window placements as one text setting per section. Saving formats the window's placement
 * into ten comma-separated numbers, copies them into a shared string under PlacementLock and
 * writes a one-directive table through WriteSection. Restoring reads the same directive through
 * ReadSection into that string, copies it out and parses it over the window's current placement.
 * The directive is built from the shared string, so both paths hold the placement lock while the
 * table is in use, and the window itself is touched only after the lock is released.
 */
#include "viewer/settings/placement.h"

#include "viewer/platform/str_format.h"
#include "viewer/settings/directive.h"
#include "viewer/settings/scan_number.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/settings_locks.h"

#include <array>
#include <mutex>
#include <optional>

namespace kvo {
namespace {

// The placement text shared by every save and restore; guarded by PlacementLock().
std::string& SharedPlacementText() {
    static std::string text;
    return text;
}

Directive PlacementDirective() {
    return Directive::Text("windowPlacement", SharedPlacementText(), kPlacementTextSize);
}

}  // namespace

std::string FormatPlacement(const WindowPlacement& p) {
    return StrFormat("%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showCmd, p.minX, p.minY, p.maxX,
                     p.maxY, p.normal.left, p.normal.top, p.normal.right, p.normal.bottom);
}

// Example: "1,3,10,20" sets flags 1, showCmd 3, minX 10 and minY 20, then stops at the end of the
// text and returns 4; maxX and the rest keep their values. Leading white space before a number is
// skipped by the scanners.
int ParsePlacement(std::string_view text, WindowPlacement& into) {
    std::array<uint32_t*, 2> unsignedFields = {&into.flags, &into.showCmd};
    std::array<int32_t*, 8> signedFields = {
        &into.minX,        &into.minY,       &into.maxX,         &into.maxY,
        &into.normal.left, &into.normal.top, &into.normal.right, &into.normal.bottom};
    int count = 0;
    size_t pos = 0;
    for (int field = 0; field < 10; ++field) {
        if (field > 0) {
            // A missing comma ends the scan, so text after the last good field is ignored.
            if (pos >= text.size() || text[pos] != ',')
                break;
            ++pos;
        }
        const std::string_view rest = text.substr(pos);
        if (field < 2) {
            const auto v = ScanUnsigned(rest, 10);
            if (!v)
                break;
            *unsignedFields[static_cast<size_t>(field)] = static_cast<uint32_t>(v->value);
            pos += v->length;
        } else {
            const auto v = ScanSigned(rest);
            if (!v)
                break;
            *signedFields[static_cast<size_t>(field - 2)] = static_cast<int32_t>(v->value);
            pos += v->length;
        }
        ++count;
    }
    return count;
}

// The window is asked and placed outside the lock, so a window that saves
// its placement while it is being moved cannot deadlock.
void RestorePlacement(PlacementWindow& window,
                      const std::string& path,
                      const std::string& header,
                      const PlacementRect& defaultRect) {
    std::optional<std::string> text;
    {
        std::lock_guard<std::mutex> guard(PlacementLock());
        std::array<Directive, 1> table = {PlacementDirective()};
        // ReadSection gives -1 for an unreadable file and 0 when the section or key is absent, so
        // anything but exactly one set directive falls back to the default rectangle.
        if (ReadSection(path, table, header) == 1)
            text = SharedPlacementText();
    }
    if (!text) {
        SetPlacement(window, defaultRect);
        return;
    }
    WindowPlacement placement = window.GetPlacement();
    // Parsing over the window's current placement lets a short or damaged text change only the
    // fields it does yield; the returned count is not needed here.
    ParsePlacement(*text, placement);
    // Forcing the normal show state means a window saved minimized or maximized is restored in its
    // normal state.
    placement.showCmd = kShowNormal;
    window.ApplyPlacement(placement);
}

bool SavePlacement(const PlacementWindow& window,
                   const std::string& path,
                   const std::string& header) {
    // The window is read before the lock is taken, so the lock is never held while calling into
    // the window.
    const std::string text = FormatPlacement(window.GetPlacement());
    std::lock_guard<std::mutex> guard(PlacementLock());
    SharedPlacementText() = text;
    std::array<Directive, 1> table = {PlacementDirective()};
    // WriteSection returns the number of directives written or -1, so success means this one
    // directive went out.
    return WriteSection(path, table, header) == 1;
}

void SetPlacement(PlacementWindow& window, const PlacementRect& rect) {
    WindowPlacement placement = window.GetPlacement();
    // Flags are cleared and the minimized and maximized positions are kept from the window as it
    // is.
    placement.flags = 0;
    placement.showCmd = kShowNormal;
    placement.normal = rect;
    window.ApplyPlacement(placement);
}

}  // namespace kvo
