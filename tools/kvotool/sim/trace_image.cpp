/*
 * Builds a simulated target image with a trace area holding what a generated capture run left, so
 * that a capture can be taken from it. BuildTracedTarget first builds the kernel image and checks
 * that no kernel symbol reaches the trace area. It then runs the capture generator in memory and
 * lays the run's parts into the area through one TraceAreaWriter. The writer puts each part at the
 * next 8-byte boundary and defines the role's default trace symbol there. The kernel's handle
 * table is then copied behind those parts with the run's handles appended, and its two pointers
 * are repointed to the copy.
 */
#include "tools/kvotool/sim/trace_image.h"

#include "tools/kvotool/sim/capture_generator.h"
#include "tools/kvotool/sim/trace_symbols.h"
#include "viewer/kernel/target_image_builder.h"
#include "viewer/platform/byte_order.h"

namespace kvo::sim {

namespace {

// Every part starts on an 8-byte boundary; the rounding mask in Put works only because this is a
// power of two.
constexpr uint32_t kAlign = 8;

// Lays parts out one after another in the trace area.
class TraceAreaWriter {
  public:
    explicit TraceAreaWriter(SimulatedTarget& target) : target_(target) {}

    // The single-word roles all use this four-byte little-endian layout.
    void Word(TraceRole role, uint32_t value) {
        uint8_t bytes[4];
        StoreLe32(bytes, value);
        Place(role, bytes);
    }
    // The symbol takes the role's default name from kTraceSymbols and the part's length as its
    // size.
    void Place(TraceRole role, std::span<const uint8_t> bytes) {
        const uint32_t at = Put(bytes);
        // 0 is Put's failure value, so a part that does not fit defines no symbol. A placed part
        // never sits at 0 because next_ starts at the area base and only grows.
        if (at != 0)
            target_.DefineSymbol(kTraceSymbols[static_cast<std::size_t>(role)].name, at,
                                 static_cast<uint32_t>(bytes.size()));
    }
    // The bytes at the next free place: their address, 0 when they do not fit.
    uint32_t Put(std::span<const uint8_t> bytes) {
        // Round up to the alignment: 0x20080005 plus 7 is 0x2008000C, and clearing the low three
        // bits gives 0x20080008.
        next_ = (next_ + kAlign - 1) & ~(kAlign - 1);
        // The sum is taken in 64 bits so that a large part cannot wrap past 2^32 and slip under
        // the end check.
        const uint64_t end = uint64_t{next_} + bytes.size();
        // A miss leaves next_ unchanged, so a later, smaller part may still fit. full_ stays set,
        // so Full() reports that at least one part was lost.
        if (end > TracedTargetOptions::kTraceAreaEnd || !target_.Poke(next_, bytes)) {
            full_ = true;
            return 0;
        }
        const uint32_t at = next_;
        // The next part begins right after this one, apart from alignment padding.
        next_ = static_cast<uint32_t>(end);
        return at;
    }
    bool Full() const { return full_; }

  private:
    SimulatedTarget& target_;
    // The cursor starts at the area base; all placement is relative to it.
    uint32_t next_ = TracedTargetOptions::kTraceAreaBase;
    bool full_ = false;
};

// Each word becomes four little-endian bytes, in order: {1, 0x100} gives 01 00 00 00 00 01 00 00.
std::vector<uint8_t> LeWords(std::span<const uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    for (std::size_t i = 0; i < words.size(); ++i)
        StoreLe32(bytes.data() + i * 4, words[i]);
    return bytes;
}

// True when no symbol of the kernel image reaches the trace area.
bool BelowTraceArea(const SimulatedTarget& target) {
    for (const std::string& name : target.SymbolNames()) {
        const std::optional<TargetSymbol> s = target.Symbol(name);
        // Symbols below the RAM base are ignored. A RAM symbol fails when its end passes the area
        // base: 0x2007FFF0 with size 0x20 ends at 0x20080010. The end is computed in 64 bits.
        if (s && s->address >= TargetImageBuilder::kRamBase &&
            uint64_t{s->address} + s->size > TracedTargetOptions::kTraceAreaBase)
            return false;
    }
    return true;
}

// Moves the kernel's handle table into the trace area and adds the run's
// handles behind it, so that the events name the objects they were logged
// for. The names go into the area too: a pair's second key is its name's
// address.
void AddRunHandles(const CaptureBuilder& run, SimulatedTarget& target, TraceAreaWriter& area) {
    const std::optional<TargetSymbol> start = target.Symbol("kvo_hti");
    const std::optional<TargetSymbol> next = target.Symbol("kvo_htn");
    // Without either pointer symbol there is no table to extend, and the run's handles are
    // silently left out.
    if (!start || !next)
        return;
    // Both symbols hold pointers: the table lies from the address stored in kvo_hti up to the one
    // stored in kvo_htn.
    const uint32_t from = target.PeekU32(start->address);
    const uint32_t to = target.PeekU32(next->address);
    // An empty or inverted range gives an empty table, so only the run's pairs are written.
    std::vector<uint8_t> table(to > from ? to - from : 0);
    target.Peek(from, table);
    // Pairs and names are taken together, only as far as the shorter list goes.
    for (std::size_t i = 0; i < run.handlePairs.size() && i < run.handleNames.size(); ++i) {
        const std::string& name = run.handleNames[i];
        // Each name is stored with its terminating zero. A name that does not fit gets address 0
        // and marks the area full.
        const uint32_t nameAt =
            area.Put({reinterpret_cast<const uint8_t*>(name.c_str()), name.size() + 1});
        // One table entry is 8 bytes: the handle, then the name's address.
        uint8_t pair[8];
        StoreLe32(pair, run.handlePairs[i].handle);
        StoreLe32(pair + 4, nameAt);
        table.insert(table.end(), pair, pair + 8);
    }
    // The names are placed first, so the table lands behind them. If the table does not fit, the
    // kernel pointers keep naming the original table.
    const uint32_t moved = area.Put(table);
    if (moved == 0)
        return;
    target.PokeU32(start->address, moved);
    // The end pointer falls just past the last pair: a 40-byte table at 0x20081000 ends at
    // 0x20081028.
    target.PokeU32(next->address, moved + static_cast<uint32_t>(table.size()));
}

}  // namespace

std::string BuildTracedTarget(const TracedTargetOptions& options,
                              SimulatedTarget& target,
                              CaptureBuilder* run) {
    SimulatedTargetConfig config;
    config.kernelVersion = options.kernelVersion;
    // A built image reporting kernel version 0 is treated as a failed build.
    if (TargetImageBuilder(config).Build(target).kernelVersion == 0)
        return "the simulated target does not fit";
    // The area must be free before anything is written into it, or the run's parts would overwrite
    // kernel data.
    if (!BelowTraceArea(target))
        return "the kernel image reaches into the trace area";

    // Later releases run the kernel image alone: the simulator has no
    // layout for their events.
    if (options.kernelVersion > GenOptions::kMaxKernel)
        return {};
    GenOptions gen;
    gen.kernelVersion = options.kernelVersion;
    gen.records = options.records;
    gen.seed = options.seed;
    // The generated run counts time at the same tick rate the simulated target was configured
    // with.
    gen.tickRate = config.ticksPerSecond;
    CaptureBuilder capture;
    const GenResult result = GenerateCaptureInMemory(gen, capture);
    if (!result.ok)
        return result.error;

    TraceAreaWriter area(target);
    const KernelConfigRecord& c = capture.config;
    // Placement order decides the addresses: the single words come first, then the larger parts.
    area.Word(TraceRole::kEventBytes, static_cast<uint32_t>(capture.rawBuffer.size()));
    area.Word(TraceRole::kEventRecords, capture.recordCount);
    area.Word(TraceRole::kTimerDirection, c.TimerDirection().value);
    area.Word(TraceRole::kTimerFrequency, c.TimerFrequency().value);
    area.Word(TraceRole::kTimerPeriod, c.TimerPeriod().value);
    area.Word(TraceRole::kClockMode, c.ClockMode().value);
    area.Word(TraceRole::kTracelensWord, capture.tracelensVersion);

    // The 16-byte header holds the ring size in its first word and printRingHeaderRest from byte 4
    // on. std::copy does not grow the vector, so the rest must fit in the 12 bytes left.
    std::vector<uint8_t> ring(16, 0);
    StoreLe32(ring.data(), capture.printRingSize);
    std::copy(capture.printRingHeaderRest.begin(), capture.printRingHeaderRest.end(),
              ring.begin() + 4);
    ring.insert(ring.end(), capture.printRing.begin(), capture.printRing.end());
    area.Place(TraceRole::kPrintRing, ring);

    std::vector<uint8_t> usage = capture.resourceUsage;
    // The block is padded with zeros or cut to exactly the 480 bytes the layout requires.
    usage.resize(480, 0);
    area.Place(TraceRole::kResourceUsage, usage);

    std::vector<uint8_t> regions(4, 0);
    // The region count word comes first, then the region records.
    StoreLe32(regions.data(), c.RegionCount());
    regions.insert(regions.end(), capture.regionTable.begin(), capture.regionTable.end());
    area.Place(TraceRole::kRegions, regions);

    // The profile header words are followed directly by the counters, all little-endian.
    std::vector<uint8_t> profile = LeWords(capture.profileHeader);
    const std::vector<uint8_t> counters = LeWords(capture.profileCounters);
    profile.insert(profile.end(), counters.begin(), counters.end());
    area.Place(TraceRole::kProfile, profile);

    area.Place(TraceRole::kEventBuffer, capture.rawBuffer);
    // The handles go in after the event buffer, so they take whatever room the parts before them
    // left.
    AddRunHandles(capture, target, area);
    // The kernel's clock as the run left it: the events' times count from it.
    if (const std::optional<TargetSymbol> elapsed = target.Symbol("kvo_etime"))
        target.PokeU32(elapsed->address, c.ElapsedTime().value);
    // Fullness is checked only after every part has been tried. On this error the target keeps
    // whatever was placed, and run is not filled.
    if (area.Full())
        return "the run does not fit the trace area; ask for fewer records";
    // The capture is handed out only on success.
    if (run != nullptr)
        *run = std::move(capture);
    return {};
}

}  // namespace kvo::sim
