#pragma once
// Checks on a recorded paint that every text is shown whole: inside the
// pane, inside the rectangle it is clipped to, and clear of every other
// text. Boxes are those of the drawn characters (leading and trailing
// spaces left out), measured as RecordingCanvas measures.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "viewer/platform/recording_canvas.h"
#include "viewer/platform/str_format.h"

namespace kvo::test {

// The logical box of a text call's characters; none for blank text.
inline std::optional<Rect> InkBox(const DrawCall& call) {
    const std::size_t first = call.text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const std::size_t last = call.text.find_last_not_of(' ');
    const int32_t cw = RecordingCanvas::CharWidthFor(call.font);
    const FontMetrics fm = RecordingCanvas::MetricsFor(call.font);
    const auto w = static_cast<int32_t>(call.text.size()) * cw;
    const int32_t h = fm.height;
    Rect box;
    if (call.kind == DrawKind::kVerticalText) {
        // Reads upwards from `from`: the first character is lowest.
        box = Rect{call.from.x, call.from.y - w, call.from.x + h, call.from.y};
        return Rect{box.left, box.bottom - static_cast<int32_t>(last + 1) * cw, box.right,
                    box.bottom - static_cast<int32_t>(first) * cw};
    }
    if (call.kind == DrawKind::kTextAt) {
        int32_t left = call.from.x;
        if ((call.flags & kAnchorHorizontalMask) == kAnchorHCenter)
            left -= w / 2;
        else if ((call.flags & kAnchorHorizontalMask) == kAnchorRight)
            left -= w;
        int32_t top = call.from.y;
        if ((call.flags & kAnchorVerticalMask) == kAnchorBaseline)
            top -= fm.ascent;
        else if ((call.flags & kAnchorVerticalMask) == kAnchorBottom)
            top -= h;
        box = Rect{left, top, left + w, top + h};
    } else {
        const Rect& r = call.rect;
        int32_t left = r.left;
        if (call.flags & kTextHCenter)
            left = r.left + (r.Width() - w) / 2;
        else if (call.flags & kTextRight)
            left = r.right - w;
        int32_t top = r.top;
        if (call.flags & kTextVCenter)
            top = r.top + (r.Height() - h) / 2;
        else if (call.flags & kTextBottom)
            top = r.bottom - h;
        box = Rect{left, top, left + w, top + h};
    }
    return Rect{box.left + static_cast<int32_t>(first) * cw, box.top,
                box.left + static_cast<int32_t>(last + 1) * cw, box.bottom};
}

inline bool Inside(const Rect& inner, const Rect& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

// One line per text that is cut by `pane` (device coordinates, checked
// across only unless `vertical`) or by its own rectangle, or that overlaps
// another text; empty when every text is whole.
inline std::vector<std::string> TextLayoutFaults(const RecordingCanvas& canvas,
                                                 const Rect& pane,
                                                 bool vertical = false) {
    std::vector<std::string> faults;
    std::vector<std::pair<Rect, std::string>> drawn;
    for (const DrawCall& call : canvas.Calls()) {
        if (call.kind != DrawKind::kTextAt && call.kind != DrawKind::kTextInRect &&
            call.kind != DrawKind::kVerticalText)
            continue;
        const std::optional<Rect> ink = InkBox(call);
        if (!ink)
            continue;
        const Rect box = ink->Offset(-call.origin.x, -call.origin.y);
        const Rect limit{pane.left, vertical ? pane.top : box.top, pane.right,
                         vertical ? pane.bottom : box.bottom};
        const bool clippedByRect = call.kind == DrawKind::kTextInRect &&
                                   (call.flags & kTextNoClip) == 0 &&
                                   (ink->left < call.rect.left || ink->right > call.rect.right);
        if (!Inside(box, limit) || clippedByRect) {
            faults.push_back(
                StrFormat("cut: \"%s\" at %d..%d", call.text.c_str(), box.left, box.right));
        }
        for (const auto& [other, text] : drawn) {
            if (!box.Intersect(other).IsEmpty())
                faults.push_back(StrFormat("\"%s\" over \"%s\"", call.text.c_str(), text.c_str()));
        }
        drawn.emplace_back(box, call.text);
    }
    return faults;
}

}  // namespace kvo::test
