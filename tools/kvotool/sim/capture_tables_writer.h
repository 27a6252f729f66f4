#pragma once
// Fills everything of a capture after the event buffer (configuration
// record, print ring, handle and task tables, resource usage, regions,
// profile frames) from the target model and the outcome of its run, so that
// the figures agree with the events: names match handles, stack marks match
// the tasks' use, profile counters add up to the frames.

#include <cstdint>

#include "tools/kvotool/sim/kernel_simulation.h"
#include "tools/kvotool/sim/target_model.h"
#include "viewer/capture/capture_builder.h"

namespace kvo::sim {

// Addresses of the event buffer as the header gives them.
struct EventBufferPlace {
    uint32_t start = TargetModel::kEventBufferStart;
    uint32_t end = TargetModel::kEventBufferStart;
    uint64_t bytes = 0;
};

// The TracelensVersion word of the plug-in that wrote the capture.
uint32_t TracelensVersionWord(const GenOptions& options);

// Sets every field of `builder` except the event buffer (fields 4 to 8 are
// written by the caller, streamed).
void FillCaptureTables(const TargetModel& model,
                       const RunSummary& run,
                       const EventBufferPlace& buffer,
                       CaptureBuilder& builder);

}  // namespace kvo::sim
