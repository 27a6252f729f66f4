#pragma once
// Task control block views: one object per kernel release holds a copy of
// one TCB and answers field questions about it. Every field operation returns
// the value and reports the field's width in bytes (0: this release has no
// such field), so callers never test the kernel version themselves.

#include <array>
#include <cstdint>
#include <memory>

namespace kvo {

class Notifier;
class TargetAccess;
struct KernelFacts;

// Operation slots. Slots whose meaning only the displays give are named by
// number; the task record offset they feed is noted where there is one.
enum TcbSlot : int {
    kTcbReloadSize = 0,
    kTcbLoad = 1,
    kTcbLoadExtension = 2,
    kTcbSizeSlot = 3,
    kTcbExtensionCountSlot = 4,
    kTcbForwardLink = 5,  // task record 48
    kTcbBackwardLink = 6,
    kTcbNormalisedType = 7,  // task record 32
    kTcbStoredType = 8,      // task record 33
    kTcbTaskFlags = 9,       // task record 28
    kTcbRecordByte34 = 10,
    kTcbSlot11 = 11,
    kTcbRecordByte35 = 12,
    kTcbSlot13 = 13,
    kTcbSlot14 = 14,
    kTcbSlot15 = 15,
    kTcbRecordWord52 = 16,
    kTcbSlot17 = 17,
    kTcbSlot18 = 18,
    kTcbRecordWord44 = 19,
    kTcbSlot20 = 20,
    kTcbSlot21 = 21,
    kTcbSlot22 = 22,
    kTcbRecordWord60 = 23,
    kTcbSlot24 = 24,
    kTcbSlot25 = 25,
    kTcbStackStart = 26,  // task record 72
    kTcbStackTop = 27,    // task record 76
    kTcbStackSize = 28,   // task record 68
    kTcbHighWater = 29,   // task record 64
    kTcbRecordWord56 = 30,
    kTcbNamePointer = 31,
    kTcbSlot32 = 32,
    kTcbState = 33,  // task record 36
    kTcbWaitedOn = 34,
    kTcbHighWaterPosition = 35,
    kTcbSlot36 = 36,
    kTcbSetTypeAndFlags = 37,
    kTcbFlag38 = 38,
    kTcbFlag39 = 39,
    kTcbFlag40 = 40,
    kTcbBoundStack = 41,
    kTcbFlag42 = 42,
    kTcbFlag43 = 43,
    kTcbFlag44 = 44,
    kTcbFlag45 = 45,
    kTcbFlag46 = 46,
    kTcbFlag47 = 47,
    kTcbScanWhenCurrent = 48,
    kTcbFlag49 = 49,
    kTcbFlag50 = 50,
    kTcbFlag51 = 51,
    kTcbFlag52 = 52,
    kTcbRecordByte37 = 53,
    kTcbFlag54 = 54,
    kTcbSlot55 = 55,
    kTcbSlot56 = 56,
    kTcbMpu57 = 57,
    kTcbMpu58 = 58,
    kTcbSlot59 = 59,
    kTcbMpu60 = 60,
    kTcbMpu61 = 61,
    kTcbMpu62 = 62,
    kTcbMpu63 = 63,
    kTcbMpu64 = 64,
    kTcbFirstExtension = 65,
    kTcbNextExtension = 66,
    kTcbMpu67 = 67,
    kTcbFlag68 = 68,
    kTcbFlag69 = 69,
    kTcbFlag70 = 70,
    kTcbFlag71 = 71,
    kTcbFlag72 = 72,
    kTcbFlag73 = 73,
    kTcbSlot74 = 74,
    kTcbMpu75 = 75,
    kTcbSlot76 = 76,
    kTcbSlot77 = 77,
    kTcbSlot78 = 78,
    kTcbSlot79 = 79,
    kTcbSlot80 = 80,
    kTcbSlot81 = 81,
    kTcbViewCode = 82,
    kTcbSlotCount = 83,
};

// Where one field lies in the TCB copy of one release.
struct TcbField {
    enum Kind : uint8_t { kNone, kU8, kU16, kU32, kFalse };
    // When the field exists; otherwise it reports width 0 but still yields
    // the bytes at its offset.
    enum Needs : uint8_t { kAlways, kMpu, kMpu510, kKernel510 };

    Kind kind = kNone;
    uint8_t offset = 0;
    uint32_t mask = 0;  // non-zero: value AND mask (not shifted)
    int8_t bit = -1;    // >= 0: that bit as 0 or 1
    int8_t width = 0;   // reported width; 0: the natural one
    Needs needs = kAlways;
};

using TcbFieldTable = std::array<TcbField, kTcbSlotCount>;

class TcbBaseClass {
  public:
    static constexpr int32_t kMaxExtensionWords = 40;
    static constexpr uint32_t kCopySize = 120;
    // Bounds the waited-on walk through a corrupt chain of links.
    static constexpr int kMaxLinkSteps = 4096;

    virtual ~TcbBaseClass() = default;
    virtual const char* ClassName() const = 0;

    // Slot 0: re-reads kvo_tcb_size and clears the extension words.
    void reloadSize();
    // Slot 1: reads the base TCB; the copy is replaced even when the read fails.
    bool load(uint32_t address);
    // Slot 2: reads the extension words behind the base TCB; returns their count.
    int32_t loadExtension(uint32_t address);
    int32_t tcbSize() const { return tcbSize_; }                // slot 3: pool stride
    int32_t extensionCount() const { return extensionCount_; }  // slot 4
    int32_t baseSize() const { return baseSize_; }

    // Any field slot (5..82 except 37); `width` may be null.
    uint32_t field(int slot, int32_t* width = nullptr);

    uint32_t forwardLink(int32_t* width = nullptr) { return field(kTcbForwardLink, width); }
    uint32_t normalisedType(int32_t* width = nullptr) { return field(kTcbNormalisedType, width); }
    uint32_t storedType(int32_t* width = nullptr) { return field(kTcbStoredType, width); }
    uint32_t taskFlags(int32_t* width = nullptr) { return field(kTcbTaskFlags, width); }
    uint32_t namePointer(int32_t* width = nullptr) { return field(kTcbNamePointer, width); }
    uint32_t stackStart(int32_t* width = nullptr) { return field(kTcbStackStart, width); }
    uint32_t stackTop(int32_t* width = nullptr) { return field(kTcbStackTop, width); }
    uint32_t stackSize(int32_t* width = nullptr) { return field(kTcbStackSize, width); }
    uint32_t highWater(int32_t* width = nullptr) { return field(kTcbHighWater, width); }
    uint32_t boundStack(int32_t* width = nullptr) { return field(kTcbBoundStack, width); }
    uint32_t scanWhenCurrent(int32_t* width = nullptr) { return field(kTcbScanWhenCurrent, width); }
    // Slot 34: the object the task waits on, found through its links.
    uint32_t waitedOn(int32_t* width = nullptr);
    // Slot 35: byte offset of shwm in the TCB; width = its size.
    uint32_t highWaterPosition(int32_t* width) const;
    // Slot 37: stores type and flags into the copy (never written back).
    void setTypeAndFlags(uint32_t flags, uint32_t type);
    // Slots 65 and 66.
    uint32_t firstExtension(int32_t* width = nullptr);
    uint32_t nextExtension(int32_t* width = nullptr);

    const std::array<uint8_t, kCopySize>& Copy() const { return copy_; }

  protected:
    TcbBaseClass(TargetAccess& access, const KernelFacts& facts);
    // Runs the construction steps; derived constructors call it.
    void Initialise() { reloadSize(); }

    virtual const TcbFieldTable& Fields() const = 0;
    virtual uint32_t BytesRead() const = 0;
    virtual int32_t ComputeBaseSize() = 0;
    virtual bool MapsType() const { return true; }
    virtual uint32_t ViewCode() const { return 0x4100; }
    // The flag field that setTypeAndFlags stores (kU8, kU16 or kU32 at offset).
    virtual TcbField FlagStore() const = 0;
    virtual uint32_t SlotOverride(int slot, int32_t* width);

    uint32_t Raw(const TcbField& f) const;
    const KernelFacts& facts() const { return facts_; }

  private:
    TargetAccess& access_;
    const KernelFacts& facts_;
    int32_t tcbSize_ = 0;
    int32_t baseSize_ = 0;
    int32_t extensionCount_ = 0;
    int32_t extensionCursor_ = 0;
    std::array<uint32_t, kMaxExtensionWords> extension_{};
    std::array<uint8_t, kCopySize> copy_{};
};

class Tcb40Cls : public TcbBaseClass {
  public:
    const char* ClassName() const override { return "Tcb40Cls"; }
    Tcb40Cls(TargetAccess& access, const KernelFacts& facts);

  protected:
    const TcbFieldTable& Fields() const override;
    uint32_t BytesRead() const override { return 76; }
    int32_t ComputeBaseSize() override { return 76; }
    bool MapsType() const override { return false; }
    uint32_t ViewCode() const override { return 0x4000; }
    TcbField FlagStore() const override;
    uint32_t SlotOverride(int slot, int32_t* width) override;
};

class Tcb41Cls : public TcbBaseClass {
  public:
    const char* ClassName() const override { return "Tcb41Cls"; }
    Tcb41Cls(TargetAccess& access, const KernelFacts& facts);

  protected:
    const TcbFieldTable& Fields() const override;
    uint32_t BytesRead() const override { return 76; }
    int32_t ComputeBaseSize() override { return 76; }
    bool MapsType() const override { return false; }
    TcbField FlagStore() const override;
};

class Tcb42Cls : public TcbBaseClass {
  public:
    const char* ClassName() const override { return "Tcb42Cls"; }
    Tcb42Cls(TargetAccess& access, const KernelFacts& facts);

  protected:
    const TcbFieldTable& Fields() const override;
    uint32_t BytesRead() const override { return 80; }
    int32_t ComputeBaseSize() override { return 80; }
    TcbField FlagStore() const override;
};

class Tcb441Cls : public TcbBaseClass {
  public:
    const char* ClassName() const override { return "Tcb441Cls"; }
    Tcb441Cls(TargetAccess& access, const KernelFacts& facts);

  protected:
    const TcbFieldTable& Fields() const override;
    uint32_t BytesRead() const override { return 108; }
    int32_t ComputeBaseSize() override;
    TcbField FlagStore() const override;
};

class Tcb520Cls : public TcbBaseClass {
  public:
    const char* ClassName() const override { return "Tcb520Cls"; }
    // Shows an internal error when built for an older kernel.
    Tcb520Cls(TargetAccess& access, const KernelFacts& facts, Notifier& notifier);

  protected:
    const TcbFieldTable& Fields() const override;
    uint32_t BytesRead() const override { return 120; }
    int32_t ComputeBaseSize() override;
    TcbField FlagStore() const override;

  private:
    bool wrongKernel_ = false;
};

// The view for a kernel version.
std::unique_ptr<TcbBaseClass> MakeTcbView(uint32_t kernelVersion,
                                          TargetAccess& access,
                                          const KernelFacts& facts,
                                          Notifier& notifier);

}  // namespace kvo
