#pragma once
// Writes the listed events of a capture as a CTF 1.8 trace folder: the
// "metadata" text and the binary stream "stream_0", one CTF event per
// listed line with the listing's time on the capture clock.

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/export/listed_events.h"
#include "viewer/export/staged_output.h"

namespace kvo {

struct CtfTotals {
    uint64_t events = 0;
    uint64_t packets = 0;
};

// Writes into the existing, empty `folder`; errors name `shownFolder`.
std::optional<OutputError> WriteCtfTrace(const EventTrace& trace,
                                         ListedEvents& events,
                                         const std::string& folder,
                                         const std::string& shownFolder,
                                         CtfTotals& totals);

}  // namespace kvo
