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
    // return); inline, as the decoder calls it for every record. Calls,
    // returns and other records mix at random in a capture, so the stack
    // step is done for every record, with selects instead of branches; only
    // a change of handle or a full stack takes a branch.
    uint16_t Pair(uint16_t kind, uint32_t handle, uint16_t ssrId) {
        const uint32_t bit = kind < 32 ? 1u << kind : 0u;
        const bool isCall = (bit & kCallKinds) != 0;
        const bool isReturn = (bit & kReturnKinds) != 0;
        const uint64_t key = (uint64_t{FamilyOf(kind)} << 32) | handle;
        // Masks rather than conditions, so that the kind of the record takes
        // no branch.
        const uint64_t pairs = uint64_t{0} - static_cast<uint64_t>(isCall | isReturn);
        if (((key ^ cachedKey_) & pairs) != 0) [[unlikely]]
            FindOpenCalls(key);
        // Records that neither call nor return step on the stack at hand
        // without changing it.
        OpenCalls& open = stacks_[cachedStack_];
        uint16_t* ids = open.ids.data();
        const std::size_t depth = open.depth;
        ids[depth] = ssrId;  // the push; above the top unless a call
        const bool hasOpen = depth != 0;
        const uint32_t innermost = ids[depth - hasOpen];
        const uint32_t unknown = unknownId_;
        const uint32_t closed = unknown ^ ((innermost ^ unknown) & (0u - uint32_t{hasOpen}));
        open.depth = depth + isCall - (isReturn & hasOpen);
        if (open.depth == open.ids.size()) [[unlikely]]
            open.ids.resize(2 * open.ids.size());
        const uint32_t own = ssrId;
        return static_cast<uint16_t>(own ^ ((closed ^ own) & (0u - uint32_t{isReturn})));
    }

  private:
    // Calls and returns by kind; a call pairs only with a return of its family.
    static constexpr uint32_t kCallKinds =
        (1u << kEventSsrEntry) | (1u << kEventLsrSsrEntry) | (1u << kEventPortalEntry);
    static constexpr uint32_t kReturnKinds =
        (1u << kEventSsrExit) | (1u << kEventLsrSsrExit) | (1u << kEventPortalExit);
    // 1 to 3, so that a key is never 0 (a free slot).
    static uint32_t FamilyOf(uint16_t kind) {
        return 1u + static_cast<uint32_t>(kind > kEventSsrExit) +
               static_cast<uint32_t>(kind > kEventLsrSsrExit);
    }

    // The open calls of one handle: ids[0..depth) from the outermost; ids
    // always has room for one more.
    struct OpenCalls {
        std::vector<uint16_t> ids = std::vector<uint16_t>(4);
        std::size_t depth = 0;
    };

    // Makes the stack of `key` the one at hand.
    void FindOpenCalls(uint64_t key);
    void Grow();

    uint16_t unknownId_;
    // Open addressing over (family, handle) keys; slot i's calls live in
    // stacks_[index_[i]]. stacks_[0] belongs to no key: the stack at hand
    // before the first call or return.
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> index_;
    std::vector<OpenCalls> stacks_;
    uint64_t cachedKey_ = 0;
    std::size_t cachedStack_ = 0;
};

// The same over a whole array.
void PairReturnsWithCalls(std::span<EventRecord> records, uint16_t unknownId);

}  // namespace kvo
