/*
 * Builds captures in memory for the timeline tests. TraceFixture collects records and lines in its
 * own vectors, and Mark appends one record per mark, pointing the line's mark at that record's
 * index. Commit and Finish hand both vectors to the EventTrace, which the TimelineData member
 * reads, so drawing must come after Finish. TestRaster paints a canvas's fill, ellipse and line
 * calls into a pixel buffer, so two canvases compare by what they leave. BuildSyntheticCapture
 * generates a seeded random capture.
 */
#include "timeline_fixture.h"

#include <algorithm>
#include <random>

namespace kvo::test {

// Members initialise in declaration order. data_ takes *trace_, so trace_ must stay declared
// before data_, and notifier_ before trace_.
TraceFixture::TraceFixture() : trace_(std::make_unique<EventTrace>(notifier_)), data_(*trace_) {}

int32_t TraceFixture::AddRecord(uint16_t type, double time) {
    EventRecord r;
    r.type = type;
    r.time = time;
    records_.push_back(r);
    return static_cast<int32_t>(records_.size()) - 1;
}

int32_t TraceFixture::AddLine(const std::string& name, int32_t kind, uint32_t handle) {
    EVENT_LIST_TYPE line;
    line.name = name;
    line.lineKind = kind;
    line.handle = handle;
    lines_.push_back(line);
    return static_cast<int32_t>(lines_.size()) - 1;
}

void TraceFixture::Mark(int32_t line, int16_t kind, double time) {
    // A mark of kind 2 is stored with record type 1; every other kind uses its own value as the
    // record type. The mark itself keeps the original kind.
    const uint16_t type = kind == 2 ? uint16_t{1} : static_cast<uint16_t>(kind);
    const int32_t index = AddRecord(type, time);
    BuiltLine(line).marks.push_back(EVENT_ARRAY_TYPE{index, kind});
}

void TraceFixture::Commit() {
    trace_->AdoptRecords(records_);
    trace_->AdoptLines(lines_);
}

void TraceFixture::Finish(double minInterval) {
    Commit();
    RecordFacts facts;
    // Takes the first and last times from the front and back records, which relies on times never
    // decreasing. An empty fixture gets 0 for both.
    facts.firstTime = records_.empty() ? 0.0 : records_.front().time;
    facts.lastTime = records_.empty() ? 0.0 : records_.back().time;
    facts.minInterval = minInterval;
    trace_->AdoptRecordFacts(facts);
}

TestRaster::TestRaster(int32_t width, int32_t height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width * height), 0) {}

void TestRaster::Fill(const Rect& rect, uint32_t value) {
    // Clips to the raster, so parts drawn outside it are dropped. A rectangle with no area inside
    // the raster leaves both loops empty.
    const Rect r = rect.Intersect(Rect{0, 0, width_, height_});
    for (int32_t y = r.top; y < r.bottom; ++y)
        for (int32_t x = r.left; x < r.right; ++x)
            pixels_[static_cast<std::size_t>(y * width_ + x)] = value;
}

uint32_t TestRaster::At(int32_t x, int32_t y) const {
    return pixels_[static_cast<std::size_t>(y * width_ + x)];
}

void TestRaster::Apply(const RecordingCanvas& canvas) {
    for (const DrawCall& call : canvas.Calls()) {
        // Sets a bit above the 24 RGB bits, so a pixel painted black still differs from an
        // untouched pixel.
        const uint32_t value = call.color.ToRgb() | 0x1000000u;
        switch (call.kind) {
            case DrawKind::kFillRect:
            case DrawKind::kEllipse:
                // Ellipses are painted as their full bounding boxes in device coordinates.
                Fill(call.DeviceRect(), value);
                break;
            case DrawKind::kLine: {
                // Line endpoints are shifted by the call's origin into device coordinates. The
                // line then fills its inclusive box: a tick from y 36 to 32 covers rows 32 through
                // 36.
                const Point a{call.from.x - call.origin.x, call.from.y - call.origin.y};
                const Point b{call.to.x - call.origin.x, call.to.y - call.origin.y};
                Fill(Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1,
                          std::max(a.y, b.y) + 1},
                     value);
                break;
            }
            // Text and any other call kinds leave no pixels.
            default:
                break;
        }
    }
}

// The generator is seeded, so one seed always gives the same capture. It builds six task lines,
// one LSR line and one ISR line, with time advancing 1 to 7 µs per step. Each loop iteration draws
// a value from 0 to 99 to choose a branch. The shares are 15% task switch, 40% service call pair,
// 15% LSR, 15% ISR, 3% error and 12% user event. The very first iteration is always a switch,
// because no task is current yet.
void BuildSyntheticCapture(TraceFixture& f, int64_t events, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> pick(0, 99);
    const int tasks = 6;
    std::vector<int32_t> taskLines;
    for (int i = 0; i < tasks; ++i)
        taskLines.push_back(f.AddLine("Task" + std::to_string(i), kLineTask, 0x100u + i));
    const int32_t lsr = f.AddLine("TimerLsr", kLineLsr, 0x200);
    const int32_t isr = f.AddLine("UartIsr", kLineIsr, 0x300);
    f.BuiltRecords().reserve(static_cast<std::size_t>(events) + 8);
    double t = 0.0;
    int current = -1;
    int64_t n = 0;
    // pick % 7 lies in 0..6, so each step adds 1 to 7 µs.
    const auto step = [&] { t += 1e-6 * (1 + pick(rng) % 7); };
    while (n < events) {
        step();
        const int r = pick(rng);
        if (current < 0 || r < 15) {
            // One switch record ends the old run and starts the new one.
            const int32_t index = f.AddRecord(kEventTaskSwitch, t);
            if (current >= 0) {
                f.BuiltLine(taskLines[static_cast<std::size_t>(current)])
                    .marks.push_back(EVENT_ARRAY_TYPE{index, kMarkRunEnd});
            }
            current = pick(rng) % tasks;
            f.BuiltLine(taskLines[static_cast<std::size_t>(current)])
                .marks.push_back(EVENT_ARRAY_TYPE{index, 1});
            ++n;
        } else if (r < 55) {
            f.Mark(taskLines[static_cast<std::size_t>(current)], kEventSsrEntry, t);
            step();
            f.Mark(taskLines[static_cast<std::size_t>(current)], kEventSsrExit, t);
            n += 2;
        } else if (r < 70) {
            f.Mark(lsr, kEventLsrEnter, t);
            step();
            if (pick(rng) < 30)
                f.Mark(lsr, kEventLsrInvoke, t), step();
            f.Mark(lsr, kEventLsrExit, t);
            n += 2;
        } else if (r < 85) {
            f.Mark(isr, kEventIsrEnter, t);
            step();
            f.Mark(isr, kEventIsrExit, t);
            n += 2;
        } else if (r < 88) {
            f.Mark(taskLines[static_cast<std::size_t>(current)], kEventError, t);
            ++n;
        } else {
            f.Mark(taskLines[static_cast<std::size_t>(current)], kEventUserEvent, t);
            ++n;
        }
    }
    // The minimum interval equals the smallest step the generator can take.
    f.Finish(1e-6);
}

}  // namespace kvo::test
