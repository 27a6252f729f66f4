/*
 * Reads counters from a ProfileTable's frame-major array and derives its figures from a kernel
 * configuration record.
 */
#include "viewer/capture/profile_table.h"

#include <algorithm>

#include "viewer/kernel/kernel_config_record.h"

namespace kvo {

void ProfileTable::Reset() {
    *this = ProfileTable{};
}

uint32_t ProfileTable::UsableFrameCount() const {
    if (columns == 0)
        return 0;
    // Usable frames are the least of the file's count, the capacity and the whole frames held; for
    // example, 10 columns with 95 counters, a count of 12 and a capacity of 20 give 9.
    const uint64_t held = counters.size() / columns;
    return static_cast<uint32_t>(std::min<uint64_t>({frameCount, frameCapacity, held}));
}

uint64_t ProfileTable::Counter(int32_t frame, uint32_t column) const {
    if (column >= columns)
        return 0;
    const uint32_t frames = UsableFrameCount();
    // Any negative frame sums the column over the usable frames.
    if (frame < 0) {
        uint64_t sum = 0;
        for (uint32_t f = 0; f < frames; ++f)
            sum += counters[std::size_t{f} * columns + column];
        return sum;
    }
    if (static_cast<uint32_t>(frame) >= frames)
        return 0;
    return counters[static_cast<std::size_t>(frame) * columns + column];
}

bool ProfilingBuiltIn(const KernelConfigRecord& config) {
    return config.RunTimeControl().address != 0;
}

bool SetUpProfileTable(ProfileTable& table,
                       const KernelConfigRecord& config,
                       uint32_t countsPerTick) {
    // ready is cleared first, so a failed set-up leaves the table not ready while its other fields
    // stay as they were.
    table.ready = false;
    if (!ProfilingBuiltIn(config))
        return false;
    const uint32_t ticksPerSecond = config.TicksPerSecond();
    table.frameCapacity = config.ProfileFrameCount();
    table.frameLength = config.ProfileFrameLength();
    // Column count in 64 bits first: a damaged task count must not wrap.
    const uint64_t columns = uint64_t{config.NumTasks()} + ProfileTable::kExtraColumns;
    table.columns = static_cast<uint32_t>(std::min<uint64_t>(columns, UINT32_MAX));
    table.counterCount = uint64_t{table.frameCapacity} * table.columns;
    table.countsPerTick = countsPerTick;
    table.countsPerFrame = uint64_t{table.frameLength} * countsPerTick;
    table.countsPerSecond = uint64_t{countsPerTick} * ticksPerSecond;
    // Integer division: 100 ticks at 1000 ticks per second gives 0, and a zero tick rate gives 0
    // instead of dividing.
    table.secondsPerFrame = ticksPerSecond ? table.frameLength / ticksPerSecond : 0;
    table.ready = true;
    return true;
}

}  // namespace kvo
