#pragma once
// ProfileTable: the kernel's profile frames of one capture (counts per task,
// all LSRs, all ISRs and kernel overhead per frame) and the figures derived
// from the configuration record that turn counts into shares and seconds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvo {

class KernelConfigRecord;

struct ProfileTable {
    // The plug-in's header as carried in the file: 14 u32 words.
    static constexpr std::size_t kHeaderWords = 14;
    static constexpr std::size_t kHeaderSize = kHeaderWords * 4;
    enum HeaderWord : std::size_t {
        kHdrFrameCapacity = 0,
        kHdrFrameCount = 1,
        kHdrFrameLength = 2,
        kHdrColumns = 3,
        kHdrCounterCount = 4,
        kHdrPresent = 5,
        kHdrCountsPerFrame = 6,
        kHdrCountsPerSecond = 7,
        kHdrSecondsPerFrame = 8,
        kHdrCountsPerTick = 9,
    };
    // Columns of a frame besides the tasks.
    static constexpr uint32_t kTimeStampColumn = 0;
    static constexpr uint32_t kIsrColumn = 1;
    static constexpr uint32_t kLsrColumn = 2;
    static constexpr uint32_t kFirstTaskColumn = 3;
    static constexpr uint32_t kExtraColumns = 5;  // columns = tasks + 5

    std::array<uint32_t, kHeaderWords> header{};  // raw header words of the file

    int32_t selectedFrame = -1;    // -1 = all frames
    uint32_t frameCapacity = 0;    // frames the kernel keeps (configuration word 34)
    uint32_t frameCount = 0;       // frames present (header word 1)
    uint32_t frameLength = 0;      // kernel ticks per frame (configuration word 35)
    uint32_t columns = 0;          // tasks (configuration word 10) + 5
    uint64_t counterCount = 0;     // frameCapacity x columns
    uint32_t present = 0;          // the plug-in's table was set up (header word 5)
    uint64_t countsPerFrame = 0;   // frameLength x countsPerTick
    uint64_t countsPerSecond = 0;  // countsPerTick x ticks per second
    uint32_t secondsPerFrame = 0;  // frameLength / ticks per second, integer division
    uint32_t countsPerTick = 0;
    // Counters, frame-major; may hold fewer than counterCount when the file
    // was short. Missing counters read as 0.
    std::vector<uint32_t> counters;
    bool ready = false;  // set up from a configuration record with profiling built in

    // Empties the table (not set up, no frames).
    void Reset();

    // The counter of `frame` (0-based) in `column`; for frame -1 the sum over
    // the present frames. 0 outside the table.
    uint64_t Counter(int32_t frame, uint32_t column) const;

    // The number of present frames that the table can hold.
    uint32_t UsableFrameCount() const;
};

// Whether the configuration record says profiling is built in (kvo_rtcb found).
bool ProfilingBuiltIn(const KernelConfigRecord& config);

// Computes the derived fields from the configuration record (frame capacity,
// frame length, columns, counter count, counts per frame and per second,
// seconds per frame) and marks the table ready; counters are not allocated.
// The record has no counts-per-tick word, so that figure is passed in: the
// reader hands over the one the plug-in wrote into the header.
// Returns false (table left not ready) when profiling is not built in.
bool SetUpProfileTable(ProfileTable& table,
                       const KernelConfigRecord& config,
                       uint32_t countsPerTick);

}  // namespace kvo
