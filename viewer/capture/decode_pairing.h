#pragma once
// Gives every service return the service id of the call it returns from.

#include <cstdint>
#include <span>

#include "viewer/capture/event_record.h"

namespace kvo {

// Pairs returns with calls of the same handle: kind 5 with 4, 18 with 17 and
// 16 with 15. A return takes the id of the nearest earlier call of its handle
// that no return in between closes (nested calls are skipped); a return
// without such a call gets `unknownId`. One pass, linear in the records.
void PairReturnsWithCalls(std::span<EventRecord> records, uint16_t unknownId);

}  // namespace kvo
