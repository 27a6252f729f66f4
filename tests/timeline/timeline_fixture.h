#pragma once
// Small hand-made captures for the timeline tests: records and lines are
// built here and handed to an EventTrace.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "viewer/capture/event_trace.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/recording_canvas.h"
#include "viewer/timeline/timeline_data.h"

namespace kvo::test {

class TraceFixture {
  public:
    TraceFixture();

    // Appends a record; returns its index. Times must not decrease.
    int32_t AddRecord(uint16_t type, double time);
    // Appends a line; returns its index.
    int32_t AddLine(const std::string& name, int32_t kind, uint32_t handle = 0);
    // Adds a mark to a line; its record index is the record added for it.
    void Mark(int32_t line, int16_t kind, double time);
    // A line or the records as built so far, for a test that shapes them by
    // hand; the trace sees the change at the next Commit or Finish.
    EVENT_LIST_TYPE& BuiltLine(int32_t line) { return lines_[static_cast<std::size_t>(line)]; }
    RecordStore& BuiltRecords() { return records_; }
    // Hands the records and lines built so far to the trace.
    void Commit();
    // Commits, then gives the trace the first and last time and `minInterval`.
    void Finish(double minInterval = 1e-8);

    EventTrace& Trace() { return *trace_; }
    TimelineData& Data() { return data_; }

  private:
    RecordingNotifier notifier_;
    std::unique_ptr<EventTrace> trace_;
    TimelineData data_;
    RecordStore records_;
    std::vector<EVENT_LIST_TYPE> lines_;
};

// A small raster to compare what two sequences of drawing calls leave on
// screen (ellipses as their boxes, which is enough to compare orders).
class TestRaster {
  public:
    TestRaster(int32_t width, int32_t height);
    void Apply(const RecordingCanvas& canvas);
    bool operator==(const TestRaster& other) const { return pixels_ == other.pixels_; }
    uint32_t At(int32_t x, int32_t y) const;

  private:
    void Fill(const Rect& rect, uint32_t value);
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> pixels_;
};

// A capture of n events from the simulator-like generator used by tests and
// the benchmark: tasks switching, LSRs, ISRs, service calls and errors.
void BuildSyntheticCapture(TraceFixture& fixture, int64_t events, uint32_t seed = 1);

}  // namespace kvo::test
