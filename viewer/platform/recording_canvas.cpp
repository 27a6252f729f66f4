/*
 * Records each drawing call as a DrawCall together with a snapshot of the current font, colours,
 * background mode, origin and clip. Tests can then check both what was drawn and the state it was
 * drawn with. Text is measured by a fixed rule that uses only the font height, with no real font.
 * The query methods scan the recorded calls in the order they were made.
 */
#include "viewer/platform/recording_canvas.h"

#include <algorithm>
#include <limits>

namespace kvo {

void RecordingCanvas::SetClipRect(const Rect& rect) {
    // The clip is kept as given, not intersected with an earlier one, and each later call records
    // it.
    clipped_ = true;
    clip_ = rect;
}

DrawCall& RecordingCanvas::Add(DrawKind kind) {
    // Add copies the current state first. Each caller then fills in only its own fields, and the
    // rest keep DrawCall's defaults.
    DrawCall& call = calls_.emplace_back();
    call.kind = kind;
    call.font = font_;
    call.textColor = textColor_;
    call.textBackground = textBackground_;
    call.backgroundMode = backgroundMode_;
    call.origin = origin_;
    call.clipped = clipped_;
    call.clip = clip_;
    return call;
}

void RecordingCanvas::FillRect(const Rect& rect, Color color) {
    DrawCall& call = Add(DrawKind::kFillRect);
    call.rect = rect;
    call.color = color;
}

void RecordingCanvas::FrameRect(const Rect& rect, Color color) {
    DrawCall& call = Add(DrawKind::kFrameRect);
    call.rect = rect;
    call.color = color;
}

void RecordingCanvas::Draw3dEdge(const Rect& rect, Color light, Color dark) {
    DrawCall& call = Add(DrawKind::k3dEdge);
    call.rect = rect;
    // The light colour goes into the shared color field and the dark one into dark.
    call.color = light;
    call.dark = dark;
}

void RecordingCanvas::DrawLine(Point from, Point to, Color color) {
    DrawCall& call = Add(DrawKind::kLine);
    call.from = from;
    call.to = to;
    call.color = color;
}

void RecordingCanvas::InvertRect(const Rect& rect) {
    Add(DrawKind::kInvertRect).rect = rect;
}

void RecordingCanvas::DrawFocusRect(const Rect& rect) {
    Add(DrawKind::kFocusRect).rect = rect;
}

void RecordingCanvas::FillEllipse(const Rect& rect, Color color) {
    DrawCall& call = Add(DrawKind::kEllipse);
    call.rect = rect;
    call.color = color;
}

void RecordingCanvas::DrawTextInRect(const Rect& rect, std::string_view text, uint32_t flags) {
    DrawCall& call = Add(DrawKind::kTextInRect);
    call.rect = rect;
    call.text = text;
    call.flags = flags;
}

void RecordingCanvas::DrawTextAt(Point at, std::string_view text, uint32_t anchor) {
    DrawCall& call = Add(DrawKind::kTextAt);
    // A text point is stored in from and its anchor in flags, reusing the fields that lines and
    // rectangles use.
    call.from = at;
    call.text = text;
    call.flags = anchor;
}

void RecordingCanvas::DrawVerticalText(Point at, std::string_view text) {
    DrawCall& call = Add(DrawKind::kVerticalText);
    call.from = at;
    call.text = text;
}

int32_t RecordingCanvas::CharWidthFor(const Font& font) {
    // Each character is half the height wide, rounded up, and at least 1. Height 12 gives 6,
    // height 13 gives 7, and height 0 or below gives 1.
    const int64_t h = std::clamp<int64_t>(font.height, 0, 10000);
    return static_cast<int32_t>(std::max<int64_t>(1, (h + 1) / 2));
}

FontMetrics RecordingCanvas::MetricsFor(const Font& font) {
    // The height is kept to at least 1. Descent is a quarter of it, rounded down, and ascent is
    // the rest, so height 12 gives descent 3 and ascent 9. internalLeading is 0, so a list line is
    // exactly height tall.
    const int32_t h = std::clamp<int32_t>(font.height, 1, 10000);
    FontMetrics m;
    m.descent = h / 4;
    m.ascent = h - m.descent;
    m.height = h;
    m.internalLeading = 0;
    m.averageCharWidth = CharWidthFor(font);
    return m;
}

Size RecordingCanvas::TextExtent(std::string_view text) const {
    // The width is characters times character width, computed in 64 bits and capped at the int32
    // maximum, so long text cannot overflow. "hello" at height 12 measures 30 by 12.
    const int64_t width = static_cast<int64_t>(text.size()) * CharWidthFor(font_);
    const int64_t limit = std::numeric_limits<int32_t>::max();
    return Size{static_cast<int32_t>(std::min(width, limit)), MetricsFor(font_).height};
}

FontMetrics RecordingCanvas::GetFontMetrics() const {
    return MetricsFor(font_);
}

namespace {

bool IsText(DrawKind kind) {
    return kind == DrawKind::kTextInRect || kind == DrawKind::kTextAt ||
           kind == DrawKind::kVerticalText;
}

// Only rectangle and ellipse fills count here, not frames, edges or lines.
bool IsFill(DrawKind kind) {
    return kind == DrawKind::kFillRect || kind == DrawKind::kEllipse;
}

}  // namespace

std::vector<const DrawCall*> RecordingCanvas::CallsOfKind(DrawKind kind) const {
    std::vector<const DrawCall*> found;
    for (const DrawCall& call : calls_) {
        if (call.kind == kind)
            found.push_back(&call);
    }
    return found;
}

// Returns the first text call containing part; an empty part matches the first text call.
const DrawCall* RecordingCanvas::FindText(std::string_view part) const {
    for (const DrawCall& call : calls_) {
        if (IsText(call.kind) && call.text.find(part) != std::string::npos)
            return &call;
    }
    return nullptr;
}

std::vector<std::string> RecordingCanvas::Texts() const {
    std::vector<std::string> texts;
    for (const DrawCall& call : calls_) {
        if (IsText(call.kind))
            texts.push_back(call.text);
    }
    return texts;
}

std::vector<const DrawCall*> RecordingCanvas::FillsWithColor(Color color) const {
    std::vector<const DrawCall*> found;
    for (const DrawCall& call : calls_) {
        if (IsFill(call.kind) && call.color == color)
            found.push_back(&call);
    }
    return found;
}

// Only a FillRect with exactly this rectangle matches, never an ellipse.
const DrawCall* RecordingCanvas::FindFill(const Rect& rect) const {
    for (const DrawCall& call : calls_) {
        if (call.kind == DrawKind::kFillRect && call.rect == rect)
            return &call;
    }
    return nullptr;
}

std::size_t RecordingCanvas::Count(DrawKind kind) const {
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [kind](const DrawCall& call) { return call.kind == kind; }));
}

}  // namespace kvo
