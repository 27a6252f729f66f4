/*
 * Turns the arguments of `kvotool gen` into a GenOptions. ParseGenOptions first lays down the demo
 * preset when --demo appears anywhere, then matches each argument against a table of flags and a
 * table of valued options whose setters write straight into the options. Numbers pass through
 * ParseNumber, and unless help was asked for, the finished set is checked by Validate. The
 * Effective* methods fill in defaults that depend on other fields: frequency from clock mode and
 * tick rate, timer period from frequency, and output name from the demo flag. Validate and the
 * simulation read these rather than the raw zero fields.
 */
#include "tools/kvotool/sim/gen_options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>

#include "viewer/platform/str_format.h"

namespace kvo::sim {

namespace {

// Decimal, or hexadecimal after "0x"; the whole text must be a number.
bool ParseNumber(const std::string& text, uint64_t& value) {
    // Signs are refused outright because strtoull would accept a leading minus and negate the
    // result.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // The caps are the most digits a 64-bit value can have in each base: 16 hex digits, 20 decimal
    // digits. A 20-digit decimal past the range still fails later through errno.
    if (digits.empty() || digits.size() > (hex ? 16u : 20u))
        return false;
    char* end = nullptr;
    // errno is cleared first so that an ERANGE left over from an earlier call is not read as
    // overflow here.
    errno = 0;
    value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
    // The parse must also stop exactly at the terminator, so trailing text such as "12k" fails.
    return errno == 0 && end && *end == '\0';
}

}  // namespace

uint32_t GenOptions::EffectiveFrequency() const {
    if (frequency != 0)
        return frequency;
    // In clock mode 3 the stamps count kernel ticks, so the default frequency is the tick rate;
    // modes 1 and 2 default to 1 MHz.
    return clockMode == 3 ? tickRate : 1000000;
}

uint32_t GenOptions::EffectiveTimerPeriod() const {
    if (timerPeriod != 0)
        return timerPeriod;
    // Mode 3 defaults to kNoWrap, which also passes Validate's mode 3 check of at least
    // 0x80000000.
    if (clockMode == 3)
        return kNoWrap;
    // A timer that wraps every ten seconds: long enough for any idle gap,
    // short enough that longer captures exercise the unwrapping.
    return static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{EffectiveFrequency()} * 10, 0xFFFFFFFEull));
}

std::string GenOptions::EffectiveOutput() const {
    if (!output.empty())
        return output;
    return demo ? "DataDemo.kvo" : "capture.kvo";
}

std::string GenOptions::Validate() const {
    // Checks run in order and return at the first failure, so one call names at most one problem.
    if (kernelVersion < kMinKernel || kernelVersion > kMaxKernel)
        return StrFormat("--kernel 0x%x: supported layouts are 0x%x to 0x%x", kernelVersion,
                         kMinKernel, kMaxKernel);
    if (records > kMaxRecords)
        return StrFormat("--records: at most %llu", static_cast<unsigned long long>(kMaxRecords));
    if (tasks < 1 || tasks > kMaxTasks)
        return StrFormat("--tasks: 1 to %u", kMaxTasks);
    if (lsrs > kMaxLsrs)
        return StrFormat("--lsrs: 0 to %u", kMaxLsrs);
    if (isrs > kMaxIsrs)
        return StrFormat("--isrs: 0 to %u", kMaxIsrs);
    if (clockMode < 1 || clockMode > 3)
        return "--clock-mode: 1, 2 or 3";
    if (tickRate < 10 || tickRate > 100000)
        return "--tick-rate: 10 to 100000";
    // A size of 0 is let through separately because it means no print ring at all.
    if (printRingSize != 0 && (printRingSize < 100 || printRingSize > 100000))
        return "--print-ring: 0 (no ring) or 100 to 100000";
    if (profileFrames > kMaxProfileFrames)
        return StrFormat("--profile-frames: 0 to %u", kMaxProfileFrames);
    const uint64_t f = EffectiveFrequency();
    if (clockMode == 3) {
        // Mode 3 stamps may be no finer than a tick: with tick rate 1000, any frequency from 1 to
        // 1000 passes.
        if (f < 1 || f > tickRate)
            return "--frequency: in clock mode 3 the stamps count kernel ticks or coarser "
                   "(at most the tick rate)";
        if (EffectiveTimerPeriod() < 0x80000000u)
            return "--timer-period: clock mode 3 needs a period of at least 0x80000000";
    } else {
        if (f < tickRate)
            return "--frequency: the time-stamp timer must count at least once per kernel tick";
        const uint64_t period = EffectiveTimerPeriod();
        // Example: 1 MHz at 1000 ticks per second gives 1000 counts per tick, so an explicit
        // period under 8000 is refused; kNoWrap is exempt.
        const uint64_t countsPerTick = f / tickRate;
        // Consecutive events are at most a few ticks apart (the tick ISR);
        // the period must stay well above that for the stamps to unwrap.
        if (period != kNoWrap && period < countsPerTick * 8)
            return "--timer-period: must be at least 8 kernel ticks of the timer";
    }
    return {};
}

GenOptions DemoOptions() {
    // Fields not set here keep their GenOptions defaults, for example tick rate 1000 and no idle
    // gaps.
    GenOptions o;
    o.demo = true;
    o.kernelVersion = 0x520;
    o.records = 3000;
    o.seed = 20260716;
    o.tasks = 11;  // a dozen with the null task
    o.lsrs = 3;
    o.isrs = 3;
    o.clockMode = 1;
    o.profileFrames = 4;
    o.printRingSize = 1024;
    return o;
}

std::string ParseGenOptions(const std::vector<std::string>& args, GenOptions& options) {
    // --demo is looked for before the loop so that the preset comes first and every other argument
    // overrides it, wherever it stands. The flag table later sets demo again, which leaves it
    // true.
    if (std::find(args.begin(), args.end(), "--demo") != args.end())
        options = DemoOptions();

    using Setter = std::function<std::string(uint64_t)>;
    // u32 builds a setter bound by reference to one uint32_t field. A value above max is refused;
    // with max 0xFFFFFFFF this only rejects parsed values that do not fit in 32 bits, and Validate
    // applies the real limits.
    auto u32 = [](uint32_t& field, uint64_t max) {
        return Setter([&field, max](uint64_t v) -> std::string {
            if (v > max)
                return "out of range";
            field = static_cast<uint32_t>(v);
            return {};
        });
    };
    struct Valued {
        const char* name;
        Setter set;
    };
    // The setters hold references to options, so these tables are usable only within this call.
    const Valued valued[] = {
        {"--kernel", u32(options.kernelVersion, 0xFFFFFFFF)},
        {"--records", Setter([&options](uint64_t v) -> std::string {
             options.records = v;
             return {};
         })},
        {"--seed", Setter([&options](uint64_t v) -> std::string {
             options.seed = v;
             return {};
         })},
        {"--tasks", u32(options.tasks, 0xFFFFFFFF)},
        {"--lsrs", u32(options.lsrs, 0xFFFFFFFF)},
        {"--isrs", u32(options.isrs, 0xFFFFFFFF)},
        {"--clock-mode", u32(options.clockMode, 0xFFFFFFFF)},
        {"--timer-period", u32(options.timerPeriod, 0xFFFFFFFF)},
        {"--frequency", u32(options.frequency, 0xFFFFFFFF)},
        {"--tick-rate", u32(options.tickRate, 0xFFFFFFFF)},
        {"--profile-frames", u32(options.profileFrames, 0xFFFFFFFF)},
        {"--print-ring", u32(options.printRingSize, 0xFFFFFFFF)},
    };
    struct Flag {
        const char* name;
        bool* field;
    };
    const Flag flags[] = {
        {"--down-counting", &options.downCounting},
        {"--wrap", &options.wrap},
        {"--idle-gaps", &options.idleGaps},
        {"--big-endian-target", &options.bigEndianTarget},
        {"--demo", &options.demo},
        {"--help", &options.help},
        {"-h", &options.help},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool hasValue = false;
        // Only arguments starting with "--" are split at '='. "--tasks=4" yields name "--tasks"
        // and value "4", while "-o=x" keeps its whole text as the name and ends as an unknown
        // option.
        if (const std::size_t eq = name.find('=');
            name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
            hasValue = true;
        }
        // -o and --output are handled before the tables because their value is text, not a number.
        // An empty value given after '=' is refused as well.
        if (name == "-o" || name == "--output") {
            if (!hasValue) {
                if (i + 1 >= args.size())
                    return name + ": needs a file name";
                value = args[++i];
            }
            if (value.empty())
                return name + ": needs a file name";
            options.output = value;
            continue;
        }
        bool known = false;
        for (const Flag& f : flags) {
            if (name == f.name) {
                // A flag written as "--wrap=1" is refused rather than having its value ignored.
                if (hasValue)
                    return name + " takes no value";
                *f.field = true;
                known = true;
                break;
            }
        }
        if (known)
            continue;
        for (const Valued& v : valued) {
            if (name != v.name)
                continue;
            // Without '=', the next argument is taken as the value even if it starts with "--", so
            // "--seed --wrap" reports "--wrap" as not a number.
            if (!hasValue) {
                if (i + 1 >= args.size())
                    return name + ": needs a value";
                value = args[++i];
            }
            uint64_t number = 0;
            if (!ParseNumber(value, number))
                return name + ": not a number: '" + value + "'";
            if (const std::string problem = v.set(number); !problem.empty())
                return name + ": " + problem;
            known = true;
            break;
        }
        // The complaint quotes the argument as typed, including any "=value" part.
        if (!known)
            return "unknown option '" + args[i] + "'";
    }
    // With --help the combination is not checked, so help still prints alongside otherwise invalid
    // options.
    if (options.help)
        return {};
    return options.Validate();
}

std::string GenUsage() {
    return "usage: kvotool gen [options] -o FILE.kvo\n"
           "Runs a model of a kvo target and writes a captured data file.\n"
           "  --kernel V           kernel release 0x400..0x520 (default 0x520; below 0x410\n"
           "                       the old 24-byte records)\n"
           "  --records N          event records to write, 0 to 100000000 (default 100000)\n"
           "  --seed S             seed of the model (default 1); same options, same file\n"
           "  --tasks N            application tasks besides the null task (default 8)\n"
           "  --lsrs N             application LSRs besides the tick LSR (default 3)\n"
           "  --isrs N             device ISRs besides the tick ISR (default 3)\n"
           "  --clock-mode M       1, 2 (fine time-stamp timer) or 3 (kernel ticks)\n"
           "  --down-counting      the time-stamp timer counts down\n"
           "  --timer-period P     count at which the timer wraps (0xFFFFFFFF: never)\n"
           "  --frequency F        timer counts per second (default 1000000; mode 3: tick rate)\n"
           "  --tick-rate R        kernel ticks per second (default 1000)\n"
           "  --wrap               the ring overwrote its start: a partial record first and\n"
           "                       an overrun area inside\n"
           "  --idle-gaps          long idle stretches, compressed by the viewer\n"
           "  --big-endian-target  the target stores its print ring big-endian\n"
           "  --profile-frames N   profile frames the kernel keeps (0: no profiling)\n"
           "  --print-ring R       print ring bytes, 100..100000 (0: no ring)\n"
           "  -o FILE              output file (default capture.kvo)\n"
           "  --demo               the demo capture (other options still apply after it)\n"
           "  --help               this text\n";
}

}  // namespace kvo::sim
