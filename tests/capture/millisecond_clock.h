#pragma once
// The timer set-up of small hand-built captures: a 1 kHz timer counting up
// with no wrap and a 4096-word event buffer, so every stamp is a millisecond.

#include <cstdint>

#include "viewer/kernel/kernel_config_record.h"

namespace kvo::testing {

inline void SetMillisecondClock(KernelConfigRecord& c) {
    c.SetConfigWord(KernelConfigRecord::kCfEventBufferSize, 4096);
    c.SetConfigWord(KernelConfigRecord::kCfTicksPerSecond, 1000);
    c.SetSymbolValue(KernelConfigRecord::kTimerDirection, 1);
    c.SetSymbolValue(KernelConfigRecord::kTimerFrequency, 1000);
    c.SetSymbolValue(KernelConfigRecord::kTimerPeriod, 0xFFFFFFFF);
    c.SetSymbolValue(KernelConfigRecord::kClockMode, 1);
}

}  // namespace kvo::testing
