#pragma once
// Gives every service return the service id of the call it returns from.

#include <cstdint>
#include <span>
#include <vector>

#include "viewer/capture/event_record.h"

namespace kvo {

// Pairs returns with calls of the same handle: kind 5 with 4, 18 with 17 and
// 16 with 15. A return takes the id of the nearest earlier call of its handle
// that no return in between closes (nested calls are skipped); a return
// without such a call gets the unknown id. Fed one record at a time in buffer
// order, it keeps the open calls of each handle on a stack: closing the
// innermost open call gives the same pairs as searching backwards from each
// return while counting nested returns, in time linear in the records.
class ReturnPairer {
  public:
    explicit ReturnPairer(uint16_t unknownId);
    void Apply(EventRecord& record) {
        record.ssrId = Pair(record.type, record.handle, record.ssrId);
    }
    void Apply(std::span<EventRecord> block);

    // The service id the next record ends up with (its own unless it is a
    // return); inline, as the decoder calls it for every record.
    uint16_t Pair(uint16_t kind, uint32_t handle, uint16_t ssrId) {
        const uint32_t bit = kind < 32 ? 1u << kind : 0u;
        if ((bit & (kCallKinds | kReturnKinds)) == 0)
            return ssrId;
        std::vector<uint16_t>& open = OpenCalls((uint64_t{FamilyOf(kind)} << 32) | handle);
        if ((bit & kCallKinds) != 0) {
            open.push_back(ssrId);
            return ssrId;
        }
        if (open.empty())
            return unknownId_;
        const uint16_t id = open.back();
        open.pop_back();
        return id;
    }

  private:
    // Calls and returns by kind; a call pairs only with a return of its family.
    static constexpr uint32_t kCallKinds =
        (1u << kEventSsrEntry) | (1u << kEventLsrSsrEntry) | (1u << kEventPortalEntry);
    static constexpr uint32_t kReturnKinds =
        (1u << kEventSsrExit) | (1u << kEventLsrSsrExit) | (1u << kEventPortalExit);
    // 1 to 3, so that a key is never 0 (a free slot).
    static uint32_t FamilyOf(uint16_t kind) {
        return kind <= kEventSsrExit ? 1u : kind <= kEventLsrSsrExit ? 2u : 3u;
    }

    std::vector<uint16_t>& OpenCalls(uint64_t key) {
        return key == cachedKey_ ? stacks_[cachedStack_] : FindOpenCalls(key);
    }
    std::vector<uint16_t>& FindOpenCalls(uint64_t key);
    void Grow();

    uint16_t unknownId_;
    // Open addressing over (family, handle) keys; slot i's calls live in
    // stacks_[index_[i]].
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> index_;
    std::vector<std::vector<uint16_t>> stacks_;
    uint64_t cachedKey_ = 0;
    std::size_t cachedStack_ = 0;
};

// The same over a whole array.
void PairReturnsWithCalls(std::span<EventRecord> records, uint16_t unknownId);

}  // namespace kvo
