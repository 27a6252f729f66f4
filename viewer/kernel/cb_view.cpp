/*
 * Describes, for each control-block type and kernel release, where each numbered field slot lies
 * in a record, and reads records from the target through those descriptions. The constant tables
 * map slot numbers to a kind, offset, bit shift, mask and width rule, and each view class binds
 * one table and a record size. CbBaseClass::load appends a record to a flat byte store and makes
 * it current, select copies a stored one back, and field extracts a slot from the current copy.
 * MakeCbView picks the class from the type code and a release column.
 */
#include "viewer/kernel/cb_view.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "viewer/kernel/kernel_facts.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {

namespace {

using Table = CbBaseClass::FieldTable;

// Field builders: the offset is the byte position in the record, and shift and mask select a bit
// range; a mask of 0 keeps every bit left after the shift.
constexpr CbField U8(uint8_t o, uint8_t shift = 0, uint32_t mask = 0) {
    return {CbField::kU8, o, shift, mask, CbField::kNatural};
}
constexpr CbField U16(uint8_t o, uint8_t shift = 0, uint32_t mask = 0) {
    return {CbField::kU16, o, shift, mask, CbField::kNatural};
}
constexpr CbField U32(uint8_t o) {
    return {CbField::kU32, o, 0, 0, CbField::kNatural};
}
// W1 and Mpu change only how field reports the width; the value is read the same way.
constexpr CbField W1(CbField f) {
    f.widthRule = CbField::kOne;
    return f;
}
constexpr CbField Mpu(CbField f) {
    f.widthRule = CbField::kOneWithMpu;
    return f;
}

// Slots not named in the list keep the default CbField of kind kNone, which field reports as 0
// with width 0. A later entry for the same slot overwrites an earlier one.
Table Make(std::initializer_list<std::pair<int, CbField>> entries) {
    Table t{};
    for (const auto& [slot, f] : entries)
        t[slot] = f;
    return t;
}

// Slot 21 of the MCB views.
constexpr CbField kMessageByte = U8(9);

const Table kBcb40 = Make({{4, U32(0)}, {5, U32(4)}, {6, U32(8)}});
const Table kBcb42 = Make({{4, U32(8)}, {5, U32(4)}, {6, U32(0)}});
const Table kEgcb52 = Make({{20, U32(16)}, {44, U16(10)}, {65, W1(U32(12))}});
const Table kEqcb52 = Make({{20, U32(16)}, {65, W1(U32(12))}});
// Several slots share byte 9 of the LCB record: slot 10 is bit 0, slot 9 bit 1, slot 11 bit 2, and
// slot 44 the whole byte.
const Table kLcb = Make({{8, U8(10)},
                         {9, U8(9, 1, 0x1)},
                         {10, U8(9, 0, 0x1)},
                         {11, U8(9, 2, 0x1)},
                         {12, U32(16)},
                         {13, U32(20)},
                         {14, U32(24)},
                         {16, Mpu(U8(11))},
                         {17, Mpu(U32(28))},
                         {18, Mpu(U32(32))},
                         {19, U32(40)},
                         {20, U32(12)},
                         {34, Mpu(U32(36))},
                         {44, U8(9)},
                         {48, U32(4)},
                         {65, W1(U32(0))}});
const Table kMcb40 = Make({{21, kMessageByte},
                           {22, U32(12)},
                           {23, U32(16)},
                           {24, U32(20)},
                           {25, U32(24)},
                           {26, U32(28)}});
const Table kMcb42 =
    Make({{21, kMessageByte}, {22, U32(20)}, {25, U16(10)}, {27, U32(12)}, {28, U32(16)}});
// 5.1 and 5.2 differ only in where the tail of the record lies.
Table MakeMcb5(uint8_t tail) {
    // Example: with tail 24 (5.1), slot 34 reads the word at 24, slot 29 the byte at 28, slots 30
    // to 33 bits 0-3, 4-7, 8 and 9 of the half-word at 30, and slot 35 the word at 32.
    return Make({{21, kMessageByte},
                 {22, U32(20)},
                 {25, U8(11)},
                 {27, U32(12)},
                 {28, U32(16)},
                 {29, W1(U8(tail + 4))},
                 {30, W1(U16(tail + 6, 0, 0xf))},
                 {31, W1(U16(tail + 6, 4, 0xf))},
                 {32, W1(U16(tail + 6, 8, 0x1))},
                 {33, W1(U16(tail + 6, 9, 0x1))},
                 {34, W1(U32(tail))},
                 {35, W1(U32(tail + 8))}});
}
const Table kMcb51 = MakeMcb5(24);
// The 5.2 layout puts the same tail four bytes later, at 28.
const Table kMcb52 = MakeMcb5(28);
const Table kMucb40 =
    Make({{20, U32(24)}, {49, U32(12)}, {50, U8(10)}, {51, U8(11)}, {52, U32(16)}, {53, U32(20)}});
const Table kMucb42 =
    Make({{20, U32(12)}, {49, U32(16)}, {50, U8(10)}, {51, U8(11)}, {52, U32(20)}, {53, U32(24)}});
// Slots 36, 37 and 43 all read bit 15 of the half-word at 10, since a shift of 15 leaves only that
// bit; slot 38 takes bit 7, slot 39 bits 8 to 14 and slot 40 bits 0 to 6 of the same half-word.
const Table kQcb40 = Make({{20, U32(12)},
                           {36, U16(10, 15)},
                           {37, U16(10, 15)},
                           {38, U16(10, 7, 0x1)},
                           {39, U16(10, 8, 0x7f)},
                           {40, U16(10, 0, 0x7f)},
                           {41, U16(10)},
                           {42, U8(9)},
                           {43, U16(10, 15)}});
// Here slots 37 to 39 share byte 11: slot 38 is bit 0, slot 37 bit 1, and slot 39 the low seven
// bits.
const Table kQcb42 = Make({{20, U32(12)},
                           {37, U8(11, 1, 0x1)},
                           {38, U8(11, 0, 0x1)},
                           {39, U8(11, 0, 0x7f)},
                           {42, U8(10)},
                           {44, U16(10)},
                           {45, U8(9)},
                           {46, U8(11)}});
const Table kPcb40 = Make({{20, U32(28)},
                           {24, U32(20)},
                           {50, U32(8)},
                           {54, U32(0)},
                           {55, U32(24)},
                           {56, U32(12)},
                           {57, U32(16)}});
const Table kPcb42 =
    Make({{20, U32(16)}, {24, U16(2)}, {50, U32(4)}, {55, U8(1)}, {56, U32(8)}, {57, U32(12)}});
const Table kPcb440 =
    Make({{20, U32(20)}, {24, U16(6)}, {50, U32(8)}, {55, U16(2)}, {56, U32(12)}, {57, U32(16)}});
const Table kPcb520 = Make({{20, U32(20)},
                            {24, U16(6)},
                            {50, U32(8)},
                            {55, U16(2)},
                            {56, U32(12)},
                            {57, U32(16)},
                            {58, U32(24)}});
const Table kPicb40 = Make({{20, U32(28)},
                            {44, U8(10)},
                            {59, U8(9)},
                            {60, U32(12)},
                            {61, U32(16)},
                            {62, U32(20)},
                            {63, U32(24)}});
const Table kPicb42 = Make({{20, U32(12)},
                            {44, U8(10)},
                            {59, U8(9)},
                            {60, U32(16)},
                            {61, U32(20)},
                            {62, U32(24)},
                            {63, U32(28)}});
const Table kPicb52 = Make({{20, U32(12)},
                            {44, U8(9)},
                            {59, U8(10)},
                            {60, U32(16)},
                            {61, U32(20)},
                            {62, U32(24)},
                            {63, U32(28)},
                            {64, W1(U8(11))},
                            {65, W1(U32(32))}});
const Table kScb52 =
    Make({{20, U32(16)}, {42, U8(10)}, {45, U8(9)}, {46, U8(11)}, {65, W1(U32(12))}});
const Table kTmcb40 = Make({{20, U32(36)},
                            {67, U32(12)},
                            {68, U32(16)},
                            {69, U32(20)},
                            {70, U32(24)},
                            {71, U32(28)},
                            {72, U32(32)}});
const Table kTmcb42 = Make({{20, U32(12)},
                            {67, U32(16)},
                            {68, U32(20)},
                            {69, U32(24)},
                            {70, U32(28)},
                            {71, U32(32)},
                            {72, U32(36)}});
const Table kTmcb43 = Make({{20, U32(12)},
                            {67, U32(44)},
                            {69, U32(16)},
                            {70, U32(32)},
                            {71, U32(36)},
                            {72, U32(40)},
                            {73, W1(U8(9, 0, 0x1))},
                            {74, W1(U8(9, 1, 0x3))},
                            {75, W1(U16(10))},
                            {76, W1(U32(20))},
                            {77, W1(U32(24))},
                            {78, W1(U32(28))},
                            {79, U8(9, 3, 0x1)},
                            {80, U8(9, 4, 0x1)}});
const Table kXcb52 = Make(
    {{20, U32(16)}, {37, U8(11, 1, 0x1)}, {38, U8(11, 0, 0x1)}, {45, U8(9)}, {65, W1(U32(12))}});

// This is the width reported under the kNatural rule: the byte count of the kind, or 0 for kNone.
int32_t NaturalWidth(CbField::Kind kind) {
    switch (kind) {
        case CbField::kU8:
            return 1;
        case CbField::kU16:
            return 2;
        case CbField::kU32:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

// A record size above kMaxRecordSize is stored as 0. Then load returns false for every address and
// ControlBlockPool::loadPool returns false, because current_ holds only kMaxRecordSize bytes.
CbBaseClass::CbBaseClass(TargetAccess& access,
                         const KernelFacts& facts,
                         uint8_t typeCode,
                         const FieldTable& fields,
                         uint32_t recordSize)
    : access_(access),
      facts_(facts),
      typeCode_(typeCode),
      fields_(fields),
      recordSize_(recordSize <= kMaxRecordSize ? recordSize : 0) {}

bool CbBaseClass::load(uint32_t address) {
    if (recordSize_ == 0)
        return false;
    // Zeroing first makes bytes past recordSize_ read as 0 for any slot whose offset lies beyond a
    // short record.
    current_.fill(0);
    access_.readMemory(std::span<uint8_t>(current_.data(), recordSize_), address);
    currentAddress_ = address;
    // Records are stored end to end, so record i starts at i * recordSize_; addresses_ holds the
    // matching address at the same index.
    records_.insert(records_.end(), current_.begin(), current_.begin() + recordSize_);
    addresses_.push_back(address);
    return true;
}

bool CbBaseClass::select(size_t index) {
    if (index >= addresses_.size())
        return false;
    // select restores the same zero padding as load, so a stored record reads exactly as it did
    // when it was loaded.
    current_.fill(0);
    std::memcpy(current_.data(), records_.data() + index * recordSize_, recordSize_);
    currentAddress_ = addresses_[index];
    return true;
}

// Only the stored records go; the current record and its address stay until the next load or
// select.
void CbBaseClass::clear() {
    records_.clear();
    addresses_.clear();
}

std::span<const uint8_t> CbBaseClass::currentRecord() const {
    return std::span<const uint8_t>(current_.data(), recordSize_);
}

uint32_t CbBaseClass::normalisedType() const {
    return NormaliseCbType(current_[8], facts_.kernelVersion);
}

// Multi-byte fields are read little-endian from the current record at the field's offset.
uint32_t CbBaseClass::Raw(const CbField& f) const {
    switch (f.kind) {
        case CbField::kU8:
            return current_[f.offset];
        case CbField::kU16:
            return LoadLe16(current_.data() + f.offset);
        case CbField::kU32:
            return LoadLe32(current_.data() + f.offset);
        default:
            return 0;
    }
}

// When the caller passes null, the width goes to a local scratch, so every path can assign it
// unconditionally; it stays 0 for out-of-range slots.
uint32_t CbBaseClass::field(int slot, int32_t* width) const {
    int32_t scratch = 0;
    int32_t& w = width != nullptr ? *width : scratch;
    w = 0;
    if (slot < 0 || slot >= kSlotCount)
        return 0;
    // Slot 7 is answered only for views built on the kLcb table, found by comparing the table's
    // address. It returns the record's own target address, not a byte from the record.
    if (slot == kSlotOwnAddress && &fields_ == &kLcb) {
        w = 4;
        return currentAddress_;
    }
    const CbField& f = fields_[slot];
    // An absent slot returns 0; only slot 21 still reports width 1, so callers see a one-byte
    // false.
    if (f.kind == CbField::kNone) {
        if (slot == kSlotMessageFlag)
            w = 1;  // false for all but the MCB views
        return 0;
    }
    // Example: a kU16 at 10 holding 0x8123, with shift 8 and mask 0x7f, gives 0x81 & 0x7f = 0x01.
    uint32_t value = Raw(f) >> f.shift;
    if (f.mask != 0)
        value &= f.mask;
    switch (f.widthRule) {
        case CbField::kOne:
            w = 1;
            break;
        // With kOneWithMpu the value is still returned when no MPU is present; only the width
        // drops to 0.
        case CbField::kOneWithMpu:
            w = facts_.mpuPresent ? 1 : 0;
            break;
        default:
            w = NaturalWidth(f.kind);
            break;
    }
    return value;
}

// The size argument is evaluated in each constructor, so sizes that depend on the target or the
// release (LCB, MCB 5.2, MUCB 4.2) are fixed when the view is made.
#define KVO_CB_VIEW_CTOR(Name, table, size)                                      \
    Name::Name(TargetAccess& access, const KernelFacts& facts, uint8_t typeCode) \
        : CbBaseClass(access, facts, typeCode, table, size) {}
KVO_CB_VIEW_CTOR(Bcb40Class, kBcb40, 12)
KVO_CB_VIEW_CTOR(Bcb42Class, kBcb42, 12)
KVO_CB_VIEW_CTOR(Bcb52Class, kBcb42, 16)
KVO_CB_VIEW_CTOR(Egcb52Class, kEgcb52, 24)
KVO_CB_VIEW_CTOR(Eqcb52Class, kEqcb52, 24)
KVO_CB_VIEW_CTOR(LcbClass, kLcb, access.symbolWord("kvo_lcb_size"))
KVO_CB_VIEW_CTOR(Mcb40Class, kMcb40, 32)
KVO_CB_VIEW_CTOR(Mcb42Class, kMcb42, 24)
KVO_CB_VIEW_CTOR(Mcb51Class, kMcb51, 36)
KVO_CB_VIEW_CTOR(Mcb52Class, kMcb52, facts.mpuPresent ? 40 : 28)
KVO_CB_VIEW_CTOR(Mucb40Class, kMucb40, 28)
KVO_CB_VIEW_CTOR(Mucb42Class, kMucb42, facts.release() >= release::k5_2_0 ? 32 : 28)
KVO_CB_VIEW_CTOR(Qcb40Class, kQcb40, 16)
KVO_CB_VIEW_CTOR(Qcb42Class, kQcb42, 16)
KVO_CB_VIEW_CTOR(Pcb40Class, kPcb40, 32)
KVO_CB_VIEW_CTOR(Pcb42Class, kPcb42, 20)
KVO_CB_VIEW_CTOR(Pcb440Class, kPcb440, 24)
KVO_CB_VIEW_CTOR(Pcb520Class, kPcb520, 32)
KVO_CB_VIEW_CTOR(Picb40Class, kPicb40, 32)
KVO_CB_VIEW_CTOR(Picb42Class, kPicb42, 32)
KVO_CB_VIEW_CTOR(Picb52Class, kPicb52, 40)
KVO_CB_VIEW_CTOR(Scb52Class, kScb52, 24)
KVO_CB_VIEW_CTOR(Tmcb40Class, kTmcb40, 40)
KVO_CB_VIEW_CTOR(Tmcb42Class, kTmcb42, 40)
KVO_CB_VIEW_CTOR(Tmcb43Class, kTmcb43, 48)
KVO_CB_VIEW_CTOR(Xcb52Class, kXcb52, 24)
#undef KVO_CB_VIEW_CTOR

std::unique_ptr<CbBaseClass> MakeCbView(uint8_t typeCode,
                                        TargetAccess& access,
                                        const KernelFacts& facts,
                                        Notifier& notifier) {
    const KernelRelease v = facts.release();
    // Column of the selection table: 0 below 4.2, 1 4.2, 2 4.3, 3 4.4..5.0, 4 5.1, 5 5.2+.
    const int col = v < release::k4_2_0   ? 0
                    : v < release::k4_3_0 ? 1
                    : v < release::k4_4_0 ? 2
                    : v < release::k5_1_0 ? 3
                    : v < release::k5_2_0 ? 4
                                          : 5;
    // The pointer argument is always null; it only carries the view type, so one lambda can build
    // any of the classes with the same arguments.
    auto make = [&](auto* tag) -> std::unique_ptr<CbBaseClass> {
        using View = std::remove_pointer_t<decltype(tag)>;
        return std::make_unique<View>(access, facts, typeCode);
    };
    // Example: a 4.4 release fails the first three tests and gets column 3, so type 1 yields
    // Pcb440Class.
    switch (typeCode) {
        case 1:
            if (col == 0)
                return make(static_cast<Pcb40Class*>(nullptr));
            if (col <= 2)
                return make(static_cast<Pcb42Class*>(nullptr));
            if (col <= 4)
                return make(static_cast<Pcb440Class*>(nullptr));
            return make(static_cast<Pcb520Class*>(nullptr));
        // Types 2 and 34 share the BCB views.
        case 2:
        case 34:
            if (col == 0)
                return make(static_cast<Bcb40Class*>(nullptr));
            if (col <= 4)
                return make(static_cast<Bcb42Class*>(nullptr));
            return make(static_cast<Bcb52Class*>(nullptr));
        case 3:
            if (col == 0)
                return make(static_cast<Mcb40Class*>(nullptr));
            if (col <= 3)
                return make(static_cast<Mcb42Class*>(nullptr));
            if (col == 4)
                return make(static_cast<Mcb51Class*>(nullptr));
            return make(static_cast<Mcb52Class*>(nullptr));
        case 4:
            if (col == 0)
                return make(static_cast<Picb40Class*>(nullptr));
            if (col <= 4)
                return make(static_cast<Picb42Class*>(nullptr));
            return make(static_cast<Picb52Class*>(nullptr));
        // These seven type codes all use the QCB views, with one layout below 4.2 and another from
        // 4.2 on.
        case 6:
        case 8:
        case 11:
        case 12:
        case 16:
        case 40:
        case 41:
            if (col == 0)
                return make(static_cast<Qcb40Class*>(nullptr));
            return make(static_cast<Qcb42Class*>(nullptr));
        // TMCB is the only type whose view changes at column 2 (4.3); from there on it always gets
        // Tmcb43Class.
        case 7:
            if (col == 0)
                return make(static_cast<Tmcb40Class*>(nullptr));
            if (col == 1)
                return make(static_cast<Tmcb42Class*>(nullptr));
            return make(static_cast<Tmcb43Class*>(nullptr));
        // Types 10, 14 and 15 use the QCB views below 5.2, and each gets its own view from 5.2 on.
        case 10:
            if (col == 0)
                return make(static_cast<Qcb40Class*>(nullptr));
            if (col <= 4)
                return make(static_cast<Qcb42Class*>(nullptr));
            return make(static_cast<Xcb52Class*>(nullptr));
        case 14:
            if (col == 0)
                return make(static_cast<Qcb40Class*>(nullptr));
            if (col <= 4)
                return make(static_cast<Qcb42Class*>(nullptr));
            return make(static_cast<Eqcb52Class*>(nullptr));
        case 15:
            if (col == 0)
                return make(static_cast<Qcb40Class*>(nullptr));
            if (col <= 4)
                return make(static_cast<Qcb42Class*>(nullptr));
            return make(static_cast<Scb52Class*>(nullptr));
        case 17:
            if (col == 0)
                return make(static_cast<Mucb40Class*>(nullptr));
            return make(static_cast<Mucb42Class*>(nullptr));
        // Type 18 gets LcbClass under every release.
        case 18:
            return make(static_cast<LcbClass*>(nullptr));
        // Type 37 has no 4.0 layout of its own: Qcb42Class serves every release below 5.2.
        case 37:
            if (col <= 4)
                return make(static_cast<Qcb42Class*>(nullptr));
            return make(static_cast<Egcb52Class*>(nullptr));
        // For type 5 and any code not listed, the message is shown and null is returned.
        // CbDataClass then holds no view, and ControlBlockPool loads and appends nothing, with
        // loadPool returning false.
        case 5:
            notifier.Show(
                "InternalTracelensError: CbDataClass::CbDataClass KVO_CB_EF type is not valid");
            return nullptr;
        default:
            notifier.Show(
                "InternalTracelensError: CbDataClass::CbDataClass this type is not defined");
            return nullptr;
    }
}

}  // namespace kvo
