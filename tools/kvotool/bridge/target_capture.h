#pragma once
// TargetCapture: a captured data file of a live target's current state,
// assembled from target memory. The configuration record and the handle and
// task tables come from the kernel model's own live start-up and refreshes
// (exactly what the viewer reads); the event buffer, timer, print ring,
// resource usage, regions and profile come from the trace symbols
// (sim/trace_symbols.h). A read the target refuses, there or in the kernel
// model's reads, fails the capture: no part is ever made up. The capture
// never writes to the target.

#include <cstdint>
#include <string>

#include "tools/kvotool/sim/trace_symbols.h"
#include "viewer/capture/capture_builder.h"
#include "viewer/kernel/target_port.h"
#include "viewer/platform/notifier.h"

namespace kvo::bridge {

struct TargetCaptureLimits {
    uint32_t maxEventBytes = 64u << 20;
    uint32_t maxRegions = 10000;
    uint32_t maxProfileCounters = 1u << 20;
    uint32_t chunkBytes = 4096;  // per read request
};

struct TargetCaptureResult {
    bool ok = false;
    std::string error;
    CaptureBuilder capture;
    uint64_t bytesRead = 0;  // trace bytes read (the kernel model's reads not counted)
};

class TargetCapture {
  public:
    // `port` and `notifier` (the start-up's messages) must outlive the object.
    TargetCapture(TargetPort& port,
                  Notifier& notifier,
                  sim::TraceSymbolNames names = {},
                  TargetCaptureLimits limits = {});

    TargetCaptureResult Take();

  private:
    struct Reader;

    TargetPort& port_;
    Notifier& notifier_;
    sim::TraceSymbolNames names_;
    TargetCaptureLimits limits_;
};

}  // namespace kvo::bridge
