#pragma once
// A simulated target image that a capture can be taken from: the kernel
// image of TargetImageBuilder plus, at the trace symbols, what a short run of
// the capture simulator left (event buffer, timer, print ring, resource
// usage, regions, profile), and the run's handles added to the kernel's
// handle table so that its events name their objects. Tests, `kvotool
// serve` and the QEMU board load it.

#include <cstdint>
#include <string>

#include "viewer/capture/capture_builder.h"
#include "viewer/kernel/simulated_target.h"

namespace kvo::sim {

struct TracedTargetOptions {
    // The trace area: in the kernel image's RAM, above everything it lays out.
    static constexpr uint32_t kTraceAreaBase = 0x20080000;
    static constexpr uint32_t kTraceAreaEnd = 0x20100000;

    uint32_t kernelVersion = 0x520;
    uint64_t records = 120;  // the run's event records
    uint64_t seed = 1;
};

// Builds the image into `target` (which must be empty); `run`, when given,
// receives the simulator's capture of the run whose parts the image holds.
// Releases after the simulator's last get the kernel image alone.
// Empty text on success, else what went wrong.
std::string BuildTracedTarget(const TracedTargetOptions& options,
                              SimulatedTarget& target,
                              CaptureBuilder* run = nullptr);

}  // namespace kvo::sim
