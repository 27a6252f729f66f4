/*
 * Implements the return pairer's out-of-line parts. A linear-probing hash table maps (family,
 * handle) keys to indexes into stacks_, one stack of open call ids per key. Switch saves the depth
 * of the stack being left and finds or creates the next one, and Widen doubles the stack at hand.
 * Apply walks a block with plain branches, carrying a local cursor that it stores back at the end.
 */
#include "viewer/capture/decode_pairing.h"

namespace kvo {

namespace {

// Keys carry a family of 1 to 3 in their top half, so 0 marks a free slot.
constexpr uint64_t kFreeSlot = 0;
// A power of two; doubling keeps it one, so a mask can replace the modulo.
constexpr std::size_t kFirstTableSize = 64;

std::size_t SlotOf(uint64_t key, std::size_t mask) {
    // The key is multiplied, its bits from 32 upward are taken, and the result is masked to the
    // table size.
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

}  // namespace

ReturnPairer::ReturnPairer(uint16_t unknownId)
    : unknownId_(unknownId),
      keys_(kFirstTableSize, kFreeSlot),
      index_(kFirstTableSize, 0),
      stacks_(1) {
    cursor_.ids = stacks_[0].ids.data();
    cursor_.room = stacks_[0].ids.size();
}

void ReturnPairer::Grow() {
    // Rehashes into a table twice the size. Only the slots move; stack indexes stay valid.
    std::vector<uint64_t> keys(keys_.size() * 2, kFreeSlot);
    std::vector<uint32_t> index(keys.size(), 0);
    const std::size_t mask = keys.size() - 1;
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i] == kFreeSlot)
            continue;
        std::size_t slot = SlotOf(keys_[i], mask);
        while (keys[slot] != kFreeSlot)
            slot = (slot + 1) & mask;
        keys[slot] = keys_[i];
        index[slot] = index_[i];
    }
    keys_.swap(keys);
    index_.swap(index);
}

ReturnPairer::Cursor ReturnPairer::Switch(Cursor cursor, uint64_t key) {
    // The cursor holds the live depth, so it is written back before another stack is taken.
    stacks_[current_].depth = cursor.depth;
    std::size_t mask = keys_.size() - 1;
    std::size_t slot = SlotOf(key, mask);
    while (keys_[slot] != kFreeSlot && keys_[slot] != key)
        slot = (slot + 1) & mask;
    if (keys_[slot] == kFreeSlot) {
        // New handle: grow at half load, then claim a slot.
        if (2 * stacks_.size() > keys_.size()) {
            Grow();
            mask = keys_.size() - 1;
            slot = SlotOf(key, mask);
            while (keys_[slot] != kFreeSlot)
                slot = (slot + 1) & mask;
        }
        keys_[slot] = key;
        index_[slot] = static_cast<uint32_t>(stacks_.size());
        stacks_.emplace_back();
    }
    current_ = index_[slot];
    OpenCalls& open = stacks_[current_];
    return {key, open.ids.data(), open.depth, open.ids.size()};
}

ReturnPairer::Cursor ReturnPairer::Widen(Cursor cursor) {
    std::vector<uint16_t>& ids = stacks_[current_].ids;
    // Resizing keeps the ids but may move them, so a new cursor is built with the same depth.
    ids.resize(2 * ids.size());
    return {cursor.key, ids.data(), cursor.depth, ids.size()};
}

void ReturnPairer::Apply(std::span<EventRecord> block) {
    // Records already in an array are read from memory anyway: here plain
    // branches let the processor run ahead over many records at once.
    Cursor cursor = cursor_;
    for (EventRecord& record : block) {
        // Kinds of 32 and above give no bit and are skipped.
        const uint32_t bit = record.type < 32 ? 1u << record.type : 0u;
        if ((bit & (kCallKinds | kReturnKinds)) == 0)
            continue;
        const uint64_t key = (uint64_t{FamilyOf(record.type)} << 32) | record.handle;
        if (key != cursor.key)
            cursor = Switch(cursor, key);
        if ((bit & kCallKinds) != 0) {
            cursor.ids[cursor.depth] = record.ssrId;
            // Widening as soon as depth reaches room keeps depth below room, so the next push
            // stays in bounds.
            if (++cursor.depth == cursor.room)
                cursor = Widen(cursor);
        } else {
            // A return on an empty stack gets the unknown id and leaves the depth at 0.
            record.ssrId = cursor.depth != 0 ? cursor.ids[--cursor.depth] : unknownId_;
        }
    }
    // Storing the cursor back lets a later Apply continue with the same open calls.
    cursor_ = cursor;
}

void PairReturnsWithCalls(std::span<EventRecord> records, uint16_t unknownId) {
    // A fresh pairer per call: no open calls carry over between arrays.
    ReturnPairer(unknownId).Apply(records);
}

}  // namespace kvo
