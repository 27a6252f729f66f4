#pragma once
// Which of the four memory data dialogs a new dump goes into, and where a
// newly created dialog is placed on the screen.

#include <array>
#include <cstdint>

#include "viewer/platform/canvas.h"

namespace kvo {

class DumpSlots {
  public:
    static constexpr int kSlotCount = 4;

    // The slot (1 to 4) for the next dump: the lowest one that is empty or
    // whose dialog is hidden; when all four are shown, the slot to use next.
    int Choose() const;
    // A dump was opened in `slot`: its dialog exists and is shown; the next
    // slot is the one after it.
    void Use(int slot);
    // The dialog of `slot` was closed: it stays for reuse.
    void Hide(int slot);
    bool Exists(int slot) const { return Valid(slot) && slots_[slot - 1].exists; }
    bool Shown(int slot) const { return Valid(slot) && slots_[slot - 1].shown; }
    int Next() const { return next_; }

    // Screen rectangle of a newly created dialog of the given size: the first
    // at (100, 10), each later one 100 pixels right of the one before.
    Rect PlaceNew(Size size);

  private:
    struct Slot {
        bool exists = false;
        bool shown = false;
    };
    static bool Valid(int slot) { return slot >= 1 && slot <= kSlotCount; }

    std::array<Slot, kSlotCount> slots_{};
    int next_ = 1;
    bool placed_ = false;
    Rect last_;
};

}  // namespace kvo
