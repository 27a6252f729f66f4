#pragma once
// The target symbols that hold what a capture needs beyond the kernel's own
// tables: the raw event buffer and its fill, the time-stamp timer, the print
// ring, the resource usage block, the region table and the profile counters.
// The kernel's support module names them; the simulated target images hold
// them, and `kvotool capture` reads them (docs/live.md lists them). Every
// name can be replaced on the command line by its role.
//
// Layouts at each symbol (all words little-endian u32):
//   event-buffer     the buffer itself; its address is the capture's buffer start
//   event-bytes      bytes of the buffer in use
//   event-records    records the kernel counted
//   timer-direction  0: the time-stamp timer counts down
//   timer-frequency  timer counts per second
//   timer-period     count at which the timer wraps (0xFFFFFFFF: no wrap)
//   clock-mode       1, 2 or 3
//   tracelens-word   the TracelensVersion word (0x40 big-endian, 0x08 idle gaps)
//   print-ring       16-byte header (ring size R first), then R + 4 ring bytes
//   resource-usage   the 480-byte heap and pool usage block
//   regions          region count M, then M 96-byte region records
//   profile          the 14-word profile header, then the counters
// A missing symbol leaves its part empty (zero words, no ring, no regions).

#include <array>
#include <cstddef>
#include <string>

namespace kvo::sim {

enum class TraceRole : std::size_t {
    kEventBuffer,
    kEventBytes,
    kEventRecords,
    kTimerDirection,
    kTimerFrequency,
    kTimerPeriod,
    kClockMode,
    kTracelensWord,
    kPrintRing,
    kResourceUsage,
    kRegions,
    kProfile,
    kCount
};

struct TraceSymbol {
    const char* role;  // as the command line names it
    const char* name;  // the default symbol
};

inline constexpr std::array<TraceSymbol, static_cast<std::size_t>(TraceRole::kCount)>
    kTraceSymbols = {{
        {"event-buffer", "tl_evbuf"},
        {"event-bytes", "tl_evbuf_bytes"},
        {"event-records", "tl_evbuf_records"},
        {"timer-direction", "tl_timer_dir"},
        {"timer-frequency", "tl_timer_freq"},
        {"timer-period", "tl_timer_period"},
        {"clock-mode", "tl_clock_mode"},
        {"tracelens-word", "tl_tracelens_word"},
        {"print-ring", "tl_print_ring"},
        {"resource-usage", "tl_resource_usage"},
        {"regions", "tl_regions"},
        {"profile", "tl_profile"},
    }};

// The symbol names in use: the defaults, some replaced.
class TraceSymbolNames {
  public:
    TraceSymbolNames();
    const std::string& Name(TraceRole role) const { return names_[static_cast<std::size_t>(role)]; }
    // "ROLE=NAME": replaces the role's name; empty text on success, else the
    // complaint.
    std::string Override(const std::string& assignment);

  private:
    std::array<std::string, kTraceSymbols.size()> names_;
};

}  // namespace kvo::sim
