#pragma once
// Control-block views: one object per control-block type and kernel release
// that reads the pool's records and answers field questions about the current
// one. Records are kept byte for byte as the target holds them.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kvo {

class Notifier;
class TargetAccess;
struct KernelFacts;

// Where one field lies in a record.
struct CbField {
    enum Kind : uint8_t { kNone, kU8, kU16, kU32 };
    // How the field reports its width: by its size, always 1, or 1 only with
    // MPU support.
    enum WidthRule : uint8_t { kNatural, kOne, kOneWithMpu };

    Kind kind = kNone;
    uint8_t offset = 0;
    uint8_t shift = 0;
    uint32_t mask = 0;  // applied after the shift; 0: none
    WidthRule widthRule = kNatural;
};

class CbBaseClass {
  public:
    static constexpr int kSlotCount = 81;
    static constexpr int kSlotOwnAddress = 7;  // LCB only
    static constexpr int kSlotName = 20;
    static constexpr int kSlotMessageFlag = 21;
    // Largest record a view keeps; a larger size from the target is refused.
    static constexpr uint32_t kMaxRecordSize = 1024;
    // Zero-padded current record: fields past a short record read 0.
    static constexpr uint32_t kCopySize = 64;

    using FieldTable = std::array<CbField, kSlotCount>;

    CbBaseClass(TargetAccess& access,
                const KernelFacts& facts,
                uint8_t typeCode,
                const FieldTable& fields,
                uint32_t recordSize);
    virtual ~CbBaseClass() = default;

    // Slot 0: reads one record at `address` into the current record and
    // appends it. False when the view has no usable record size.
    virtual bool load(uint32_t address);
    // Slot 1: makes record `index` current.
    virtual bool select(size_t index);
    // Slot 2.
    virtual void clear();
    // Slot 3: the stride between control blocks of the pool.
    virtual uint32_t recordSize() const { return recordSize_; }

    // Slot 20: name pointer of the current record (0: no name).
    uint32_t namePointer() { return field(kSlotName); }
    // Slot 21: the MCB views' byte at 9, false for the others.
    uint32_t messageFlag() { return field(kSlotMessageFlag); }
    // Any field slot; `width` may be null. Unlisted slots give 0, width 0.
    uint32_t field(int slot, int32_t* width = nullptr) const;

    uint8_t typeCode() const { return typeCode_; }
    // The type byte every control block keeps at 8, stored and normalised.
    uint32_t storedType() const { return current_[8]; }
    uint32_t normalisedType() const;
    uint32_t currentAddress() const { return currentAddress_; }
    size_t recordCount() const { return addresses_.size(); }
    std::span<const uint8_t> currentRecord() const;

  private:
    uint32_t Raw(const CbField& f) const;

    TargetAccess& access_;
    const KernelFacts& facts_;
    uint8_t typeCode_;
    const FieldTable& fields_;
    uint32_t recordSize_;
    uint32_t currentAddress_ = 0;
    std::array<uint8_t, kMaxRecordSize> current_{};
    std::vector<uint8_t> records_;
    std::vector<uint32_t> addresses_;
};

#define KVO_CB_VIEW(Name)                                                       \
    class Name : public CbBaseClass {                                           \
      public:                                                                   \
        Name(TargetAccess& access, const KernelFacts& facts, uint8_t typeCode); \
    };
KVO_CB_VIEW(Bcb40Class)
KVO_CB_VIEW(Bcb42Class)
KVO_CB_VIEW(Bcb52Class)
KVO_CB_VIEW(Egcb52Class)
KVO_CB_VIEW(Eqcb52Class)
KVO_CB_VIEW(LcbClass)  // record size: kvo_lcb_size
KVO_CB_VIEW(Mcb40Class)
KVO_CB_VIEW(Mcb42Class)
KVO_CB_VIEW(Mcb51Class)
KVO_CB_VIEW(Mcb52Class)
KVO_CB_VIEW(Mucb40Class)
KVO_CB_VIEW(Mucb42Class)
KVO_CB_VIEW(Qcb40Class)
KVO_CB_VIEW(Qcb42Class)
KVO_CB_VIEW(Pcb40Class)
KVO_CB_VIEW(Pcb42Class)
KVO_CB_VIEW(Pcb440Class)
KVO_CB_VIEW(Pcb520Class)
KVO_CB_VIEW(Picb40Class)
KVO_CB_VIEW(Picb42Class)
KVO_CB_VIEW(Picb52Class)
KVO_CB_VIEW(Scb52Class)
KVO_CB_VIEW(Tmcb40Class)
KVO_CB_VIEW(Tmcb42Class)
KVO_CB_VIEW(Tmcb43Class)
KVO_CB_VIEW(Xcb52Class)
#undef KVO_CB_VIEW

// The view for a control-block type under a kernel version; null (after an
// internal-error message) for a type without a view.
std::unique_ptr<CbBaseClass> MakeCbView(uint8_t typeCode,
                                        TargetAccess& access,
                                        const KernelFacts& facts,
                                        Notifier& notifier);

}  // namespace kvo
