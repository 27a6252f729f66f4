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
    // The stack of open calls at hand. A caller that pairs many records keeps
    // it in a local (TakeCursor, then PutCursor), where it stays in
    // registers; only a change of handle or a full stack goes back to the
    // pairer.
    struct Cursor {
        uint64_t key = 0;         // (family, handle) of the stack; 0: none yet
        uint16_t* ids = nullptr;  // the open calls from the outermost
        std::size_t depth = 0;    // open calls
        std::size_t room = 0;     // ids has room for this many; depth < room
    };

    explicit ReturnPairer(uint16_t unknownId);
    // The cursor points into the pairer's own stacks.
    ReturnPairer(const ReturnPairer&) = delete;
    ReturnPairer& operator=(const ReturnPairer&) = delete;

    void Apply(EventRecord& record) {
        record.ssrId = Pair(record.type, record.handle, record.ssrId);
    }
    void Apply(std::span<EventRecord> block);

    // The service id the next record ends up with (its own unless it is a
    // return).
    uint16_t Pair(uint16_t kind, uint32_t handle, uint16_t ssrId) {
        return Pair(cursor_, kind, handle, ssrId);
    }

    Cursor TakeCursor() const { return cursor_; }
    void PutCursor(const Cursor& cursor) { cursor_ = cursor; }

    // The same with a cursor taken from this pairer; inline, as the decoder
    // calls it for every record. Calls, returns and other records mix at
    // random in a capture, so the stack step is done for every record, with
    // masks instead of branches; other records step on the stack at hand
    // without changing it.
    uint16_t Pair(Cursor& cursor, uint16_t kind, uint32_t handle, uint16_t ssrId) {
        const uint32_t bit = kind < 32 ? 1u << kind : 0u;
        const bool isCall = (bit & kCallKinds) != 0;
        const bool isReturn = (bit & kReturnKinds) != 0;
        const uint64_t key = (uint64_t{FamilyOf(kind)} << 32) | handle;
        const uint64_t pairs = uint64_t{0} - static_cast<uint64_t>(isCall | isReturn);
        if (((key ^ cursor.key) & pairs) != 0) [[unlikely]]
            cursor = Switch(cursor, key);
        uint16_t* ids = cursor.ids;
        const std::size_t depth = cursor.depth;
        ids[depth] = ssrId;  // the push; above the top unless a call
        const bool hasOpen = depth != 0;
        const uint32_t innermost = ids[depth - hasOpen];
        const uint32_t unknown = unknownId_;
        const uint32_t closed = unknown ^ ((innermost ^ unknown) & (0u - uint32_t{hasOpen}));
        cursor.depth = depth + isCall - (isReturn & hasOpen);
        if (cursor.depth == cursor.room) [[unlikely]]
            cursor = Widen(cursor);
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

    // The open calls of one handle; the depth of the stack at hand lives in
    // its cursor.
    struct OpenCalls {
        std::vector<uint16_t> ids = std::vector<uint16_t>(4);
        std::size_t depth = 0;
    };

    // Leaves the stack of `cursor` and returns the cursor of `key`'s stack.
    Cursor Switch(Cursor cursor, uint64_t key);
    // Gives the stack at hand more room.
    Cursor Widen(Cursor cursor);
    void Grow();

    uint16_t unknownId_;
    // Open addressing over (family, handle) keys; slot i's calls live in
    // stacks_[index_[i]]. stacks_[0] belongs to no key: the stack at hand
    // before the first call or return.
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> index_;
    std::vector<OpenCalls> stacks_;
    std::size_t current_ = 0;  // the stack at hand
    Cursor cursor_;
};

// The same over a whole array.
void PairReturnsWithCalls(std::span<EventRecord> records, uint16_t unknownId);

}  // namespace kvo
