/*
 * Decodes one task control block (TCB) copied from the target, for kernel releases whose TCB
 * layouts differ. Each release has a table mapping logical slots to a kind, offset, mask or bit,
 * reported width and a presence condition; a Tcb*Cls subclass supplies its table, its flag-store
 * position and, where needed, a base size or slot override. A caller runs reloadSize() once per
 * target so the TCB size and extension-word count are known, then load() per TCB address. After
 * that, field() decodes slots from the local copy, and loadExtension() plus
 * firstExtension()/nextExtension() walk the words behind the base TCB. MakeTcbView picks the
 * subclass from the kernel version.
 */
#include "viewer/kernel/tcb_view.h"

#include <algorithm>

#include "viewer/kernel/kernel_facts.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {

namespace {

// Plain byte field: no mask, bit -1 (no bit extraction) and width 0, so field() reports
// NaturalWidth (1); always present.
constexpr TcbField U8(uint8_t offset) {
    return {TcbField::kU8, offset, 0, -1, 0, TcbField::kAlways};
}
constexpr TcbField U16(uint8_t offset) {
    return {TcbField::kU16, offset, 0, -1, 0, TcbField::kAlways};
}
constexpr TcbField U32(uint8_t offset) {
    return {TcbField::kU32, offset, 0, -1, 0, TcbField::kAlways};
}
// A 32-bit load that reports width 1.
constexpr TcbField U32W1(uint8_t offset) {
    return {TcbField::kU32, offset, 0, -1, 1, TcbField::kAlways};
}
// The value is masked but not shifted, so a set flag reads as the mask itself: byte 0x27 with mask
// 0x20 yields 0x20, not 1.
constexpr TcbField Mask(TcbField f, uint32_t mask) {
    f.mask = mask;
    f.width = 1;
    return f;
}
// field() masks first (if any mask), then shifts: word 0x00001800 with bit 11 gives (0x1800 >> 11)
// & 1 = 1.
constexpr TcbField Bit(TcbField f, int8_t bit) {
    f.bit = bit;
    f.width = 1;
    return f;
}
// When the condition fails on the connected target, field() still returns the decoded value but
// reports width 0.
constexpr TcbField Needs(TcbField f, TcbField::Needs needs, int8_t width) {
    f.needs = needs;
    f.width = width;
    return f;
}
// Raw() returns 0 for kFalse and NaturalWidth gives it 1, so the slot reads as a present flag that
// is always clear.
constexpr TcbField False() {
    return {TcbField::kFalse, 0, 0, -1, 1, TcbField::kAlways};
}

// Fields that every release keeps in the same place.
void Common(TcbFieldTable& t) {
    t[kTcbForwardLink] = U32(0);
    t[kTcbBackwardLink] = U32(4);
    t[kTcbStoredType] = U8(8);
}

// 4.2 and later share most positions.
void Common42(TcbFieldTable& t) {
    Common(t);
    t[kTcbRecordByte34] = U8(16);
    t[kTcbSlot11] = U8(19);
    t[kTcbRecordByte35] = U8(17);
    t[kTcbSlot13] = U8(10);
    t[kTcbSlot14] = U32(44);
    t[kTcbSlot15] = U32(48);
    t[kTcbSlot17] = U32(36);
    t[kTcbSlot18] = U32(24);
    t[kTcbRecordWord44] = U32(32);
    t[kTcbSlot21] = U32(68);
    t[kTcbRecordWord60] = U32(56);
    t[kTcbStackStart] = U32(28);
    t[kTcbStackTop] = U32(36);
    t[kTcbStackSize] = U16(42);
    t[kTcbHighWater] = U16(40);
    t[kTcbNamePointer] = U32(12);
    t[kTcbSlot32] = U32(72);
    t[kTcbState] = U8(9);
    t[kTcbRecordByte37] = U8(11);
    t[kTcbSlot55] = U32W1(76);
}

// In the 4.0 layout the flags sit in single bytes 8 and 9. kTcbFlag50 to kTcbFlag52 read as
// constant false, and slots never assigned keep the value-initialised table entry.
TcbFieldTable Make40() {
    TcbFieldTable t{};
    Common(t);
    t[kTcbTaskFlags] = U8(9);
    t[kTcbRecordByte34] = U8(10);
    t[kTcbRecordByte35] = U8(11);
    t[kTcbSlot13] = U32(12);
    t[kTcbSlot14] = U32(16);
    t[kTcbSlot15] = U32(20);
    t[kTcbRecordWord52] = U32(24);
    t[kTcbSlot17] = U32(24);
    t[kTcbRecordWord44] = U32(28);
    t[kTcbSlot21] = U32(32);
    t[kTcbRecordWord60] = U32(36);
    t[kTcbSlot24] = U32(40);
    t[kTcbSlot25] = U32(44);
    t[kTcbStackStart] = U32(48);
    t[kTcbStackTop] = U32(52);
    t[kTcbStackSize] = U32(56);
    t[kTcbHighWater] = U32(60);
    t[kTcbNamePointer] = U32(72);
    t[kTcbSlot32] = U32(68);
    t[kTcbFlag38] = Mask(U8(8), 0x20);
    t[kTcbFlag39] = Mask(U8(8), 0x10);
    t[kTcbFlag40] = Mask(U8(8), 0x8);
    t[kTcbBoundStack] = Mask(U8(8), 0x4);
    t[kTcbFlag42] = Mask(U8(8), 0x2);
    t[kTcbFlag43] = Mask(U8(8), 0x1);
    t[kTcbFlag44] = Mask(U8(9), 0x40);
    t[kTcbFlag45] = Mask(U8(9), 0x10);
    t[kTcbFlag46] = Mask(U8(9), 0x8);
    t[kTcbFlag47] = Mask(U8(9), 0x4);
    t[kTcbScanWhenCurrent] = Mask(U8(9), 0x2);
    t[kTcbFlag49] = Mask(U8(9), 0x1);
    t[kTcbFlag50] = False();
    t[kTcbFlag51] = False();
    t[kTcbFlag52] = False();
    return t;
}

// From 4.1 on, the flags come from one 32-bit word at offset 16. The stack size and high-water
// mark shrink to 16-bit fields.
TcbFieldTable Make41() {
    TcbFieldTable t{};
    Common(t);
    t[kTcbTaskFlags] = U32(16);
    t[kTcbRecordByte34] = U8(12);
    t[kTcbRecordByte35] = U8(13);
    t[kTcbSlot13] = U8(10);
    t[kTcbSlot14] = U32(40);
    t[kTcbSlot15] = U32(44);
    t[kTcbSlot17] = U32(20);
    t[kTcbRecordWord44] = U32(28);
    t[kTcbSlot21] = U32(64);
    t[kTcbRecordWord60] = U32(52);
    t[kTcbSlot24] = U32(56);
    t[kTcbSlot25] = U32(60);
    t[kTcbStackStart] = U32(24);
    t[kTcbStackTop] = U32(32);
    t[kTcbStackSize] = U16(38);
    t[kTcbHighWater] = U16(36);
    t[kTcbNamePointer] = U32(72);
    t[kTcbSlot32] = U32(68);
    t[kTcbState] = U8(9);
    t[kTcbSlot36] = U32(48);
    t[kTcbFlag38] = Mask(U32(16), 0x10);
    t[kTcbFlag39] = Mask(U32(16), 0x40);
    t[kTcbFlag40] = Mask(U32(16), 0x1);
    t[kTcbBoundStack] = Mask(U32(16), 0x4);
    t[kTcbFlag43] = Mask(U32(16), 0x8);
    t[kTcbFlag44] = Mask(U32(16), 0x20);
    t[kTcbFlag45] = Mask(U32(16), 0x80);
    t[kTcbScanWhenCurrent] = Mask(U32(16), 0x2);
    t[kTcbFlag50] = False();
    t[kTcbFlag51] = False();
    t[kTcbFlag52] = False();
    return t;
}

// Same offsets as 4.4.1 except that the flag word is read as 32 bits. Bit 11 of that word is taken
// as a single bit rather than a mask.
TcbFieldTable Make42() {
    TcbFieldTable t{};
    Common42(t);
    t[kTcbTaskFlags] = U32(20);
    t[kTcbSlot24] = U32(60);
    t[kTcbSlot25] = U32(64);
    t[kTcbSlot36] = U32(52);
    t[kTcbFlag38] = Mask(U32(20), 0x20);
    t[kTcbFlag39] = Mask(U32(20), 0x200);
    t[kTcbFlag40] = Mask(U32(20), 0x1);
    t[kTcbBoundStack] = Mask(U32(20), 0x4);
    t[kTcbFlag43] = Mask(U32(20), 0x8);
    t[kTcbFlag44] = Mask(U32(20), 0x40);
    t[kTcbFlag45] = Mask(U32(20), 0x400);
    t[kTcbScanWhenCurrent] = Mask(U32(20), 0x2);
    t[kTcbFlag50] = Mask(U32(20), 0x10);
    t[kTcbFlag51] = Mask(U32(20), 0x80);
    t[kTcbFlag52] = Mask(U32(20), 0x100);
    t[kTcbFlag54] = Bit(U32(20), 11);
    return t;
}

// The MPU and 5.1 slots are tied to conditions, so one table serves 4.4.1 through 5.1 with or
// without an MPU. The matching base size comes from ComputeBaseSize().
TcbFieldTable Make441() {
    TcbFieldTable t{};
    Common42(t);
    t[kTcbTaskFlags] = U16(20);
    t[kTcbSlot24] = U32(60);
    t[kTcbSlot25] = U32(64);
    t[kTcbSlot36] = U32(52);
    t[kTcbFlag38] = Mask(U16(20), 0x20);
    t[kTcbFlag39] = Mask(U16(20), 0x200);
    t[kTcbFlag40] = Mask(U16(20), 0x1);
    t[kTcbBoundStack] = Mask(U16(20), 0x4);
    t[kTcbFlag43] = Mask(U16(20), 0x8);
    t[kTcbFlag44] = Mask(U16(20), 0x40);
    t[kTcbFlag45] = Mask(U16(20), 0x400);
    t[kTcbScanWhenCurrent] = Mask(U16(20), 0x2);
    t[kTcbFlag50] = Mask(U16(20), 0x10);
    t[kTcbFlag51] = Mask(U16(20), 0x80);
    t[kTcbFlag52] = Mask(U16(20), 0x100);
    t[kTcbFlag54] = Bit(U16(20), 11);
    t[kTcbSlot56] = U32(80);
    t[kTcbMpu57] = Needs(U32(84), TcbField::kMpu, 1);
    t[kTcbMpu58] = Needs(U32(88), TcbField::kMpu, 1);
    t[kTcbSlot59] = Needs(U8(22), TcbField::kKernel510, 1);
    t[kTcbMpu60] = Needs(U32(92), TcbField::kMpu510, 1);
    t[kTcbMpu61] = Needs(U32(96), TcbField::kMpu510, 1);
    t[kTcbMpu62] = Needs(U32(100), TcbField::kMpu510, 1);
    t[kTcbMpu63] = Needs(U8(101), TcbField::kMpu510, 1);
    t[kTcbMpu64] = Needs(U8(102), TcbField::kMpu510, 1);
    t[kTcbMpu67] = Needs(U32(104), TcbField::kMpu510, 1);
    t[kTcbFlag68] = Bit(U16(20), 12);
    return t;
}

// The 5.2 flag word at 20 is renumbered. Every MPU slot needs only kMpu, because a 5.2 kernel is
// always at least 5.1.
TcbFieldTable Make520() {
    TcbFieldTable t{};
    Common42(t);
    t[kTcbTaskFlags] = U32(20);
    t[kTcbSlot36] = U32(84);
    t[kTcbFlag38] = Mask(U32(20), 0x8);
    t[kTcbFlag39] = Mask(U32(20), 0x4000);
    t[kTcbFlag40] = Mask(U32(20), 0x200);
    t[kTcbBoundStack] = Mask(U32(20), 0x1000);
    t[kTcbFlag43] = Mask(U32(20), 0x4);
    t[kTcbFlag44] = Mask(U32(20), 0x20);
    t[kTcbFlag45] = Bit(U32(20), 11);
    t[kTcbScanWhenCurrent] = Bit(U32(20), 10);
    t[kTcbFlag50] = Mask(U32(20), 0x10);
    t[kTcbFlag51] = Mask(U32(20), 0x2);
    t[kTcbFlag52] = Mask(U32(20), 0x1);
    t[kTcbFlag54] = Mask(U16(22), 0x1);
    t[kTcbMpu57] = Needs(U32(96), TcbField::kMpu, 1);
    t[kTcbMpu58] = Needs(U32(100), TcbField::kMpu, 1);
    t[kTcbSlot59] = U8(18);
    t[kTcbMpu60] = Needs(U32(104), TcbField::kMpu, 1);
    t[kTcbMpu61] = Needs(U32(108), TcbField::kMpu, 1);
    t[kTcbMpu62] = Needs(U32(112), TcbField::kMpu, 1);
    t[kTcbMpu63] = Needs(U8(113), TcbField::kMpu, 1);
    t[kTcbMpu64] = Needs(U8(80), TcbField::kMpu, 1);
    t[kTcbFlag69] = Bit(U32(20), 13);
    t[kTcbFlag70] = Bit(U32(20), 6);
    t[kTcbFlag71] = Bit(U32(20), 7);
    t[kTcbFlag72] = Bit(U32(20), 15);
    t[kTcbFlag73] = Bit(U32(20), 8);
    t[kTcbSlot74] = U32(60);
    t[kTcbMpu75] = Needs(U32(116), TcbField::kMpu, 1);
    t[kTcbSlot76] = U32W1(64);
    t[kTcbSlot77] = U32W1(88);
    t[kTcbSlot78] = U32W1(92);
    t[kTcbSlot79] = U32W1(52);
    t[kTcbSlot80] = U8(114);
    t[kTcbSlot81] = U8(81);
    return t;
}

// Byte count a field kind occupies. It is used as the reported width when a field sets none;
// kFalse counts as one unit.
int32_t NaturalWidth(TcbField::Kind kind) {
    switch (kind) {
        case TcbField::kU8:
            return 1;
        case TcbField::kU16:
            return 2;
        case TcbField::kU32:
            return 4;
        case TcbField::kFalse:
            return 1;
        default:
            return 0;
    }
}

// Queue control blocks are 16 bytes in every release.
constexpr uint32_t kQueueControlBlockSize = 16;

}  // namespace

TcbBaseClass::TcbBaseClass(TargetAccess& access, const KernelFacts& facts)
    : access_(access), facts_(facts) {}

// Example: base size 84 and kvo_tcb_size 96 give (96 - 84) / 4 = 3 extension words. A size of 0
// falls back to the base size, which gives no extension words.
void TcbBaseClass::reloadSize() {
    baseSize_ = ComputeBaseSize();
    const uint32_t size = access_.symbolWord("kvo_tcb_size");
    // An absurd size from the target would only make the pool walk skip TCBs.
    tcbSize_ = size == 0 ? baseSize_ : static_cast<int32_t>(std::min<uint32_t>(size, 0x7FFFFFFF));
    // 64-bit arithmetic keeps a huge tcbSize_ from overflowing. The clamp turns a size below the
    // base into 0 extension words instead of a negative count.
    const int64_t extra = (static_cast<int64_t>(tcbSize_) - baseSize_) / 4;
    extensionCount_ = static_cast<int32_t>(std::clamp<int64_t>(extra, 0, 0x7FFFFFFF));
    extensionCursor_ = 0;
    extension_.fill(0);
}

// The copy is zeroed first because a failed read leaves the destination undefined. Zeroing makes
// later field() reads yield 0 rather than the previous TCB.
bool TcbBaseClass::load(uint32_t address) {
    copy_.fill(0);
    return access_.readMemory(std::span<uint8_t>(copy_.data(), BytesRead()), address);
}

// Depends on reloadSize() having set baseSize_ and extensionCount_. At most kMaxExtensionWords
// words are fetched, but the full count is returned. The read result is not checked; raw starts
// zeroed.
int32_t TcbBaseClass::loadExtension(uint32_t address) {
    if (extensionCount_ == 0)
        return 0;
    const int32_t words = std::min(extensionCount_, kMaxExtensionWords);
    std::array<uint8_t, kMaxExtensionWords * 4> raw{};
    access_.readMemory(std::span<uint8_t>(raw.data(), static_cast<size_t>(words) * 4),
                       address + static_cast<uint32_t>(baseSize_));
    for (int32_t i = 0; i < words; ++i)
        extension_[i] = LoadLe32(raw.data() + i * 4);
    return extensionCount_;
}

// Offsets come from the release tables and are read from copy_; multi-byte values are decoded
// little-endian.
uint32_t TcbBaseClass::Raw(const TcbField& f) const {
    switch (f.kind) {
        case TcbField::kU8:
            return copy_[f.offset];
        case TcbField::kU16:
            return LoadLe16(copy_.data() + f.offset);
        case TcbField::kU32:
            return LoadLe32(copy_.data() + f.offset);
        default:
            return 0;
    }
}

// Order matters: computed slots come first, then the subclass's SlotOverride, then the release
// table. A non-zero width from the override wins. A width of 0 on return means the slot has no
// value on this target.
uint32_t TcbBaseClass::field(int slot, int32_t* width) {
    int32_t scratch = 0;
    int32_t& w = width != nullptr ? *width : scratch;
    w = 0;
    if (slot < 0 || slot >= kTcbSlotCount)
        return 0;
    switch (slot) {
        case kTcbSizeSlot:
            w = 4;
            return static_cast<uint32_t>(tcbSize_);
        case kTcbExtensionCountSlot:
            w = 4;
            return static_cast<uint32_t>(extensionCount_);
        case kTcbNormalisedType: {
            const uint32_t stored = copy_[8];
            w = 1;
            return MapsType() ? NormaliseCbType(stored, facts_.kernelVersion) : stored;
        }
        case kTcbWaitedOn:
            return waitedOn(&w);
        case kTcbHighWaterPosition:
            return highWaterPosition(&w);
        case kTcbFirstExtension:
            return firstExtension(&w);
        case kTcbNextExtension:
            return nextExtension(&w);
        case kTcbViewCode:
            w = 4;
            return ViewCode();
        default:
            break;
    }
    // The base SlotOverride always leaves the width at 0, so only a subclass can pre-empt the
    // table.
    const uint32_t overridden = SlotOverride(slot, &w);
    if (w != 0)
        return overridden;
    const TcbField& f = Fields()[slot];
    if (f.kind == TcbField::kNone)
        return 0;
    uint32_t value = Raw(f);
    if (f.mask != 0)
        value &= f.mask;
    if (f.bit >= 0)
        value = (value >> f.bit) & 1;
    bool present = true;
    switch (f.needs) {
        case TcbField::kMpu:
            present = facts_.mpuPresent;
            break;
        case TcbField::kMpu510:
            present = facts_.mpuPresent && facts_.release() >= release::k5_1_0;
            break;
        case TcbField::kKernel510:
            present = facts_.release() >= release::k5_1_0;
            break;
        default:
            break;
    }
    // Examples: a Mask field reports 1; an unmasked U16 reports 2; an MPU slot on a target without
    // an MPU reports 0.
    w = present ? (f.width != 0 ? f.width : NaturalWidth(f.kind)) : 0;
    return value;
}

uint32_t TcbBaseClass::SlotOverride(int /*slot*/, int32_t* width) {
    *width = 0;
    return 0;
}

// Follows forward links from this TCB until it reaches a block whose normalised type is below 128.
// It gives up (0) when the chain comes back to the first link, hits a null link or runs
// kMaxLinkSteps.
uint32_t TcbBaseClass::waitedOn(int32_t* width) {
    if (width != nullptr)
        *width = 4;
    const uint32_t a = LoadLe32(copy_.data());
    uint32_t b = a;
    for (int step = 0; b != 0 && step < kMaxLinkSteps; ++step) {
        std::array<uint8_t, 12> block{};
        access_.readMemory(block, b);
        const uint32_t type = block[8];
        if (NormaliseCbType(type, facts_.kernelVersion) < 128) {
            // Type 9 blocks are entries in a contiguous array of 16-byte queue blocks. Type 8 is
            // checked at the array's head.
            if (type != 9)
                return b;
            // An element of a queue array: walk back to the array's head.
            uint32_t c = b;
            uint32_t typeAtC = type;
            // Example: entry 0x20001030 (type 9), 0x20001020 (type 9), 0x20001010 (type 8) ends
            // with typeAtC 8, so the entry itself is returned. A head of another type is returned
            // instead.
            for (int back = 0; typeAtC == 9 && back < kMaxLinkSteps; ++back) {
                c -= kQueueControlBlockSize;
                std::array<uint8_t, 12> head{};
                access_.readMemory(head, c);
                typeAtC = head[8];
            }
            return typeAtC == 8 ? b : c;
        }
        b = LoadLe32(block.data());
        if (b == a)
            return 0;
    }
    return 0;
}

// Returns where the high-water field sits, not its value. In the 4.2 layout this is offset 40 with
// width 2.
uint32_t TcbBaseClass::highWaterPosition(int32_t* width) const {
    const TcbField& f = Fields()[kTcbHighWater];
    if (width != nullptr)
        *width = NaturalWidth(f.kind);
    return f.offset;
}

// Changes only the local copy, not the target, so later field() calls read the new type and flags.
// The flag write uses the subclass's FlagStore width and offset, which can differ from how
// TaskFlags is read.
void TcbBaseClass::setTypeAndFlags(uint32_t flags, uint32_t type) {
    copy_[8] = static_cast<uint8_t>(type);
    const TcbField f = FlagStore();
    switch (f.kind) {
        case TcbField::kU8:
            copy_[f.offset] = static_cast<uint8_t>(flags);
            break;
        case TcbField::kU16:
            StoreLe16(copy_.data() + f.offset, static_cast<uint16_t>(flags));
            break;
        case TcbField::kU32:
            StoreLe32(copy_.data() + f.offset, flags);
            break;
        default:
            break;
    }
}

// Restarts the walk so that nextExtension() continues from word 1. It reports width 0 and returns
// 0 when the TCB has no extension words.
uint32_t TcbBaseClass::firstExtension(int32_t* width) {
    if (width != nullptr)
        *width = 0;
    if (extensionCount_ == 0)
        return 0;
    extensionCursor_ = 1;
    if (width != nullptr)
        *width = 1;
    return extension_[0];
}

// Example with 3 extension words: firstExtension gives word 0, then two calls here give words 1
// and 2, and a further call gives 0 with width 0. Words beyond kMaxExtensionWords are never
// returned.
uint32_t TcbBaseClass::nextExtension(int32_t* width) {
    if (width != nullptr)
        *width = 0;
    if (extensionCursor_ >= extensionCount_ || extensionCursor_ >= kMaxExtensionWords)
        return 0;
    if (width != nullptr)
        *width = 1;
    return extension_[extensionCursor_++];
}

Tcb40Cls::Tcb40Cls(TargetAccess& access, const KernelFacts& facts) : TcbBaseClass(access, facts) {
    Initialise();
}
const TcbFieldTable& Tcb40Cls::Fields() const {
    static const TcbFieldTable table = Make40();
    return table;
}
TcbField Tcb40Cls::FlagStore() const {
    return U8(9);
}
// Only kTcbRecordWord56 is overridden. Every other slot returns width 0 and falls through to the
// 4.0 table.
uint32_t Tcb40Cls::SlotOverride(int slot, int32_t* width) {
    *width = 0;
    // Without kvo_ctstart the 4.0 TCB keeps one more word here.
    if (slot == kTcbRecordWord56 && !facts().ctstartPresent) {
        *width = 4;
        return LoadLe32(Copy().data() + 64);
    }
    return 0;
}

Tcb41Cls::Tcb41Cls(TargetAccess& access, const KernelFacts& facts) : TcbBaseClass(access, facts) {
    Initialise();
}
const TcbFieldTable& Tcb41Cls::Fields() const {
    static const TcbFieldTable table = Make41();
    return table;
}
TcbField Tcb41Cls::FlagStore() const {
    return U16(16);
}

Tcb42Cls::Tcb42Cls(TargetAccess& access, const KernelFacts& facts) : TcbBaseClass(access, facts) {
    Initialise();
}
const TcbFieldTable& Tcb42Cls::Fields() const {
    static const TcbFieldTable table = Make42();
    return table;
}
TcbField Tcb42Cls::FlagStore() const {
    return U16(20);
}

Tcb441Cls::Tcb441Cls(TargetAccess& access, const KernelFacts& facts) : TcbBaseClass(access, facts) {
    Initialise();
}
const TcbFieldTable& Tcb441Cls::Fields() const {
    static const TcbFieldTable table = Make441();
    return table;
}
// Example: no MPU gives 84 bytes; MPU before 5.1 gives 92; MPU on 5.1 or later gives 108.
int32_t Tcb441Cls::ComputeBaseSize() {
    if (!facts().mpuPresent)
        return 84;
    return facts().release() >= release::k5_1_0 ? 108 : 92;
}
TcbField Tcb441Cls::FlagStore() const {
    return U32(20);
}

// A 5.2 view on an older kernel is still built, but it shows an error message and ComputeBaseSize
// returns 0.
Tcb520Cls::Tcb520Cls(TargetAccess& access, const KernelFacts& facts, Notifier& notifier)
    : TcbBaseClass(access, facts), wrongKernel_(facts.release() < release::k5_2_0) {
    if (wrongKernel_) {
        notifier.Show("Tracelens Internal Error: class Tcb520Cls created for non kvo5.2 instance");
    }
    Initialise();
}
const TcbFieldTable& Tcb520Cls::Fields() const {
    static const TcbFieldTable table = Make520();
    return table;
}
int32_t Tcb520Cls::ComputeBaseSize() {
    if (wrongKernel_)
        return 0;
    return facts().mpuPresent ? 120 : 96;
}
TcbField Tcb520Cls::FlagStore() const {
    return U16(20);
}

// The checks run newest first, so each release range maps to the newest layout at or below it. Any
// version below 4.1 gets the 4.0 layout.
std::unique_ptr<TcbBaseClass> MakeTcbView(uint32_t kernelVersion,
                                          TargetAccess& access,
                                          const KernelFacts& facts,
                                          Notifier& notifier) {
    const KernelRelease v{kernelVersion};
    if (v >= release::k5_2_0)
        return std::make_unique<Tcb520Cls>(access, facts, notifier);
    if (v >= release::k4_4_1)
        return std::make_unique<Tcb441Cls>(access, facts);
    if (v >= release::k4_2_0)
        return std::make_unique<Tcb42Cls>(access, facts);
    if (v >= release::k4_1_0)
        return std::make_unique<Tcb41Cls>(access, facts);
    return std::make_unique<Tcb40Cls>(access, facts);
}

}  // namespace kvo
