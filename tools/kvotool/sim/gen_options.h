#pragma once
// GenOptions: everything `kvotool gen` can be told, with the defaults of a
// plain capture, the preset of the demo capture and the command-line parser.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/kernel/kernel_release.h"

namespace kvo::sim {

struct GenOptions {
    static constexpr uint32_t kMinKernel = 0x400;
    static constexpr uint32_t kMaxKernel = 0x520;
    static constexpr uint64_t kMaxRecords = 100000000;
    static constexpr uint32_t kMaxTasks = 200;
    static constexpr uint32_t kMaxLsrs = 64;
    static constexpr uint32_t kMaxIsrs = 32;
    static constexpr uint32_t kMaxProfileFrames = 1000;
    static constexpr uint32_t kNoWrap = 0xFFFFFFFF;  // timer period without wrap handling

    uint32_t kernelVersion = 0x520;
    KernelRelease release() const { return KernelRelease{kernelVersion}; }
    uint64_t records = 100000;
    uint64_t seed = 1;
    uint32_t tasks = 8;  // application tasks; the null task comes on top
    uint32_t lsrs = 3;   // application LSRs; the kernel's tick LSR comes on top
    uint32_t isrs = 3;   // device ISRs; the tick ISR comes on top
    uint32_t clockMode = 1;
    bool downCounting = false;
    uint32_t timerPeriod = 0;  // 0: chosen from the frequency and clock mode
    uint32_t frequency = 0;    // 0: 1 MHz, or the tick rate in clock mode 3
    uint32_t tickRate = 1000;
    bool wrap = false;
    bool idleGaps = false;
    bool bigEndianTarget = false;
    uint32_t profileFrames = 8;  // frames the kernel keeps; 0: profiling not built in
    uint32_t printRingSize = 2048;
    std::string output;  // empty: the default name
    bool demo = false;
    bool help = false;

    // The options with every derived default filled in.
    uint32_t EffectiveFrequency() const;
    uint32_t EffectiveTimerPeriod() const;
    std::string EffectiveOutput() const;

    // Checks the combination; returns an empty text when the options are usable.
    std::string Validate() const;
};

// The options of the demo capture (demo/DataDemo.kvo).
GenOptions DemoOptions();

// Parses the arguments after `gen`. Returns an empty text on success, else
// the complaint. `--demo` resets every option to the demo's before the other
// arguments apply.
std::string ParseGenOptions(const std::vector<std::string>& args, GenOptions& options);

// The text of `kvotool gen --help`.
std::string GenUsage();

}  // namespace kvo::sim
