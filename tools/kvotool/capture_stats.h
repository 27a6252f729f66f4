#pragma once
// The figures `kvotool stats` reports for one capture, taken through the
// code the viewer's displays use: the timeline rows in the timelines
// window's order with their CPU share (CPU Usage) and stack use (Stack
// Usage), the resource usage rows and the profile table.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/capture/event_trace.h"
#include "viewer/timeline/mem_usage.h"
#include "viewer/timeline/usage_views.h"

namespace kvo {
class KernelModel;
class Notifier;
}  // namespace kvo

namespace kvo::tool {

struct LineStats {
    std::string name;
    int32_t lineKind = 0;
    uint32_t handle = 0;
    std::optional<double> cpuPercent;   // none: the line has no CPU row
    uint64_t runCount = 0;              // runs started on the line
    double runTime = 0.0;               // seconds
    std::optional<StackFigures> stack;  // tasks whose stack the capture gives
    double stackPercent = 0.0;          // used of size; 0 when the size is unknown
};

struct ResourceStats {
    std::string group;  // the heading above the row ("Memory", "Control Blocks")
    std::string name;
    ResourceFigures figures;
};

struct ProfileLineStats {
    std::string name;
    int32_t lineKind = 0;
    uint32_t handle = 0;   // tasks only
    double percent = 0.0;  // of all frames together
    double seconds = 0.0;
    std::vector<double> framePercent;  // one per frame
};

struct ProfileStats {
    uint32_t frames = 0;
    uint32_t frameLengthTicks = 0;
    std::vector<ProfileLineStats> lines;
};

struct CaptureFacts {
    std::string file;
    uint32_t kernelVersion = 0;
    uint32_t tracelensVersion = 0;
    uint32_t dataFileVersion = 0;
    uint32_t fileRecords = 0;     // as the file states it
    uint32_t decodedRecords = 0;  // found in the event buffer
    double firstTime = 0.0;
    double lastTime = 0.0;
    uint32_t tasks = 0;
    uint32_t handles = 0;
};

struct CaptureStats {
    CaptureFacts facts;
    std::vector<LineStats> lines;
    std::vector<ResourceStats> resources;
    std::optional<ProfileStats> profile;
};

// A capture read from its file and shown from the file alone, as the viewer
// does without a live target: the kernel model takes the capture's tables.
class LoadedCapture {
  public:
    explicit LoadedCapture(Notifier& notifier);
    ~LoadedCapture();
    LoadedCapture(const LoadedCapture&) = delete;
    LoadedCapture& operator=(const LoadedCapture&) = delete;

    ReadStatus Read(const std::string& path);
    EventTrace& trace() { return trace_; }
    KernelModel& kernel() { return *kernel_; }

  private:
    EventTrace trace_;
    std::unique_ptr<KernelModel> kernel_;
};

CaptureStats CollectCaptureStats(LoadedCapture& capture);

}  // namespace kvo::tool
