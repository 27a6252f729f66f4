#pragma once
// The whole decoding of one captured event buffer: finds the records, turns
// their stamps into seconds, repairs the order, pairs returns with calls and
// fixes the capture's time span. Pure: everything it needs comes in as
// arguments, everything it finds goes out in the result.

#include <cstdint>
#include <span>
#include <vector>

#include "viewer/capture/decode_records.h"
#include "viewer/capture/decode_time.h"
#include "viewer/capture/decode_word_records.h"
#include "viewer/capture/event_record.h"
#include "viewer/kernel/kernel_release.h"

namespace kvo {

class KernelConfigRecord;
class Notifier;

// TracelensVersion bit: compress idle gaps.
inline constexpr uint32_t kTracelensCompressIdleGaps = 0x08;
// First kernel release with the word format.
inline constexpr KernelRelease kFirstWordFormatKernel = release::k4_1_0;

struct DecodeSettings {
    uint32_t kernelVersion = 0x520;
    uint32_t tracelensVersion = 0;
    uint32_t recordCount = 0;      // record count N of the data file
    uint32_t eventBufferSize = 0;  // 0: the kernel keeps no event buffer
    uint32_t nullTask = 0;         // handle of the kernel's idle task
    uint32_t errorCodeCount = 0;   // number of kernel error codes
    ClockSettings clock;

    // Takes the timer, clock and kernel values from the capture's
    // configuration record.
    static DecodeSettings FromCapture(const KernelConfigRecord& config,
                                      uint32_t kernelVersion,
                                      uint32_t tracelensVersion,
                                      uint32_t recordCount);

    bool OldFormat() const { return KernelRelease{kernelVersion} < kFirstWordFormatKernel; }
    bool CompressIdleGaps() const { return (tracelensVersion & kTracelensCompressIdleGaps) != 0; }
};

struct DecodedEvents {
    std::vector<EventRecord> records;
    double minInterval = kMinimumInterval;  // smallest step between events, >= 1e-8 s
    double firstTime = 0.0;
    double lastTime = 0.0;  // > firstTime whenever there is a record
    uint32_t internalError = 0;
    ScanEnd scanEnd = ScanEnd::kEndOfBuffer;  // how the word scan ended
};

// Decodes `raw` (the event buffer as copied from the target). Messages go to
// `notifier` (may be null). Word-format buffers with fine clocks take a light
// walk over the words that finds the last event's time, then one pass that
// builds, converts, aligns, repairs and pairs each record as it is found;
// coarse clocks take that pass and two more over the records.
DecodedEvents DecodeEventBuffer(const DecodeSettings& settings,
                                std::span<const uint8_t> raw,
                                Notifier* notifier);

// The same into `out`, reusing the capacity of out.records (a re-loaded
// capture of similar size then needs no fresh memory).
void DecodeEventBuffer(const DecodeSettings& settings,
                       std::span<const uint8_t> raw,
                       Notifier* notifier,
                       DecodedEvents& out);

// The same, handing the finished records to `sink` in blocks, in order,
// instead of keeping them: out.records ends empty. Every format and clock
// then holds one block at a time (and coarse clocks one stamp's records).
// `done` (may be empty) is told, now and then, how many leading
// bytes of `raw` will not be read again.
void DecodeEventBuffer(const DecodeSettings& settings,
                       std::span<const uint8_t> raw,
                       Notifier* notifier,
                       const RecordBlockSink& sink,
                       DecodedEvents& out,
                       const BytesDoneHook& done = {});

}  // namespace kvo
