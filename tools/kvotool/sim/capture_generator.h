#pragma once
// GenerateCapture: runs the target model and writes a complete captured data
// file. The event buffer is streamed straight to the file through one fixed
// buffer, so captures of tens of millions of records need no more memory than
// small ones; the header's buffer size and end address are filled in once
// the buffer is written.

#include <cstdint>
#include <string>

#include "tools/kvotool/sim/byte_sink.h"
#include "tools/kvotool/sim/gen_options.h"
#include "viewer/capture/capture_builder.h"

namespace kvo::sim {

struct GenResult {
    bool ok = false;
    std::string error;         // why it failed
    uint64_t records = 0;      // whole records in the event buffer
    uint64_t bufferBytes = 0;  // bytes of the event buffer (partial record and overrun included)
    uint64_t fileBytes = 0;
    uint32_t profileFrames = 0;
    uint32_t printEntries = 0;
};

// Writes the capture of `options` to `path`; on failure no file is left.
GenResult GenerateCapture(const GenOptions& options, const std::string& path);

// Runs the model and keeps the whole capture in `capture` (the event buffer
// in memory: small captures only), as GenerateCapture would write it.
GenResult GenerateCaptureInMemory(const GenOptions& options, CaptureBuilder& capture);

// Runs the model and streams only the event buffer into `sink` (for
// measuring the model); the tables are built but not written.
GenResult GenerateEventBuffer(const GenOptions& options, ByteSink& sink);

}  // namespace kvo::sim
