#include "viewer/capture/decode_pairing.h"

#include <unordered_map>
#include <vector>

namespace kvo {

namespace {

// Family of a call or return kind (0: neither); calls and returns of
// different families never pair.
struct KindRole {
    uint8_t family = 0;
    bool isReturn = false;
};

KindRole RoleOf(uint16_t kind) {
    switch (kind) {
        case kEventSsrEntry:
            return {1, false};
        case kEventSsrExit:
            return {1, true};
        case kEventLsrSsrEntry:
            return {2, false};
        case kEventLsrSsrExit:
            return {2, true};
        case kEventPortalEntry:
            return {3, false};
        case kEventPortalExit:
            return {3, true};
        default:
            return {};
    }
}

}  // namespace

void PairReturnsWithCalls(std::span<EventRecord> records, uint16_t unknownId) {
    // Open calls per family and handle, innermost last. Walking forward and
    // closing the innermost open call gives the same pairs as searching
    // backwards from each return while counting nested returns.
    std::unordered_map<uint64_t, std::vector<uint16_t>> open;
    uint64_t cachedKey = ~uint64_t{0};
    std::vector<uint16_t>* cached = nullptr;
    for (EventRecord& record : records) {
        const KindRole role = RoleOf(record.type);
        if (role.family == 0)
            continue;
        const uint64_t key = (uint64_t{role.family} << 32) | record.handle;
        if (key != cachedKey) {
            // Node-based map: the stack stays where it is when the map grows.
            cached = &open[key];
            cachedKey = key;
        }
        if (!role.isReturn) {
            cached->push_back(record.ssrId);
        } else if (cached->empty()) {
            record.ssrId = unknownId;
        } else {
            record.ssrId = cached->back();
            cached->pop_back();
        }
    }
}

}  // namespace kvo
