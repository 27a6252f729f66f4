/*
 * Keeps four dump dialog slots numbered 1 to 4. Choose takes the lowest slot that is empty or
 * hidden, otherwise the round-robin pointer. Use marks a slot shown and moves the pointer on.
 * PlaceNew cascades new dialogs to the right.
 */
#include "viewer/memmap/dump_slots.h"

namespace kvo {

int DumpSlots::Choose() const {
    for (int k = 1; k <= kSlotCount; ++k) {
        if (!slots_[k - 1].exists || !slots_[k - 1].shown)
            return k;
    }
    return next_;
}

void DumpSlots::Use(int slot) {
    if (!Valid(slot))
        return;
    slots_[slot - 1] = Slot{true, true};
    // Wraps after the last slot, so Use(4) makes slot 1 next.
    next_ = slot == kSlotCount ? 1 : slot + 1;
}

void DumpSlots::Hide(int slot) {
    if (Valid(slot))
        slots_[slot - 1].shown = false;
}

Rect DumpSlots::PlaceNew(Size size) {
    if (!placed_) {
        last_ = Rect{100, 10, 100 + size.width, 10 + size.height};
        placed_ = true;
    } else {
        last_ = last_.Offset(100, 0);
    }
    return last_;
}

}  // namespace kvo
