/*
 * Checks the per-release TCB views that MakeTcbView builds from the kernel version and
 * KernelFacts. Each test loads the view from a TCB whose bytes count up, so every field read gives
 * away its offset and width. Other tests cover how many bytes load copies, how stored types are
 * normalised, the flags that setTypeAndFlags sets, the high-water position, sizes and extension
 * words read from kvo_tcb_size, and the constructor check on a wrong release. WaitedOnTest lays
 * out linked blocks by hand and follows waitedOn along their forward links.
 */
#include "viewer/kernel/tcb_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "viewer/kernel/kernel_facts.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

constexpr uint32_t kTcb = 0x1000;

// A target whose TCB bytes count up from 0, so every field's value tells
// where it was read from.
class TcbViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(target.AddMemory(kTcb, 0x400));
        // Byte i holds i & 0xFF, so a field at offset o of width w reads as U8, U16 or U32 of o.
        for (uint32_t i = 0; i < 0x400; ++i)
            target.PokeU8(kTcb + i, static_cast<uint8_t>(i));
        // 0x4000 holds the kvo_tcb_size value; it stays zero and without a symbol until SetTcbSize
        // defines one.
        ASSERT_TRUE(target.AddMemory(0x4000, 0x10));
        target.PokeU32(0x4000, 0);
    }
    // facts is filled before MakeTcbView and kept as a member, because views consult it on later
    // calls as well (see the ctstart test).
    std::unique_ptr<TcbBaseClass> View(uint32_t version, bool mpu = false) {
        facts.kernelVersion = version;
        facts.mpuPresent = mpu;
        auto view = MakeTcbView(version, access, facts, notifier);
        view->load(kTcb);
        return view;
    }
    void SetTcbSize(uint32_t size) {
        target.PokeU32(0x4000, size);
        target.DefineSymbol("kvo_tcb_size", 0x4000);
    }
    SimulatedTarget target;
    TargetAccess access{&target};
    KernelFacts facts;
    RecordingNotifier notifier;
};

// Expected values for the counting fill: the byte at offset o is o & 0xFF.
uint32_t U8(uint32_t o) {
    return o & 0xFF;
}
uint32_t U16(uint32_t o) {
    return U8(o) | U8(o + 1) << 8;
}
// Little-endian word at o, e.g. U32(20) = 0x17161514.
uint32_t U32(uint32_t o) {
    return U16(o) | U16(o + 2) << 16;
}

// Width 0 marks a field the release or MPU setting lacks; some such rows still expect the raw
// value, e.g. the MPU fields without an MPU.
struct SlotCase {
    uint32_t version;
    bool mpu;
    int slot;
    uint32_t value;
    int32_t width;
};

TEST_F(TcbViewTest, FieldsByRelease) {
    // Expected values are written as fill offsets, so kTcbStoredType 8 is the byte at offset 8 and
    // kTcbSlot80 114 the byte at 114.
    const SlotCase cases[] = {
        // Links and type.
        {0x400, false, kTcbForwardLink, U32(0), 4},
        {0x520, false, kTcbBackwardLink, U32(4), 4},
        {0x410, false, kTcbStoredType, 8, 1},
        // Task flags move and change width.
        {0x400, false, kTcbTaskFlags, U8(9), 1},
        {0x410, false, kTcbTaskFlags, U32(16), 4},
        {0x420, false, kTcbTaskFlags, U32(20), 4},
        {0x441, false, kTcbTaskFlags, U16(20), 2},
        {0x520, false, kTcbTaskFlags, U32(20), 4},
        // Stack fields.
        {0x400, false, kTcbStackStart, U32(48), 4},
        {0x410, false, kTcbStackStart, U32(24), 4},
        {0x430, false, kTcbStackStart, U32(28), 4},
        {0x400, false, kTcbStackSize, U32(56), 4},
        {0x410, false, kTcbStackSize, U16(38), 2},
        {0x510, false, kTcbStackSize, U16(42), 2},
        {0x410, false, kTcbHighWater, U16(36), 2},
        {0x520, false, kTcbHighWater, U16(40), 2},
        {0x400, false, kTcbNamePointer, U32(72), 4},
        {0x420, false, kTcbNamePointer, U32(12), 4},
        // Fields only some releases have.
        {0x400, false, kTcbRecordWord52, U32(24), 4},
        {0x410, false, kTcbRecordWord52, 0, 0},
        {0x400, false, kTcbState, 0, 0},
        {0x410, false, kTcbState, 9, 1},
        {0x520, false, kTcbSlot24, 0, 0},
        {0x441, false, kTcbSlot24, U32(60), 4},
        {0x520, false, kTcbSlot36, U32(84), 4},
        {0x441, false, kTcbSlot56, U32(80), 4},
        {0x520, false, kTcbSlot56, 0, 0},
        {0x420, false, kTcbSlot55, U32(76), 1},
        {0x520, false, kTcbSlot74, U32(60), 4},
        {0x520, false, kTcbSlot76, U32(64), 1},
        {0x520, false, kTcbSlot80, 114, 1},
        // Flags: masked, not shifted; or one bit shifted down.
        {0x400, false, kTcbFlag38, U8(8) & 0x20, 1},
        {0x400, false, kTcbBoundStack, U8(8) & 0x4, 1},
        {0x410, false, kTcbFlag39, U32(16) & 0x40, 1},
        {0x420, false, kTcbFlag39, U32(20) & 0x200, 1},
        {0x441, false, kTcbFlag45, U16(20) & 0x400, 1},
        {0x520, false, kTcbBoundStack, U32(20) & 0x1000, 1},
        {0x520, false, kTcbFlag45, (U32(20) >> 11) & 1, 1},
        {0x520, false, kTcbScanWhenCurrent, (U32(20) >> 10) & 1, 1},
        {0x520, false, kTcbFlag54, U16(22) & 0x1, 1},
        {0x420, false, kTcbFlag54, (U32(20) >> 11) & 1, 1},
        {0x441, false, kTcbFlag68, (U16(20) >> 12) & 1, 1},
        {0x520, false, kTcbFlag72, (U32(20) >> 15) & 1, 1},
        {0x400, false, kTcbFlag50, 0, 1},  // always false, but present
        {0x410, false, kTcbFlag52, 0, 1},
        {0x410, false, kTcbFlag42, 0, 0},
        // MPU fields of 4.4.1 to 5.1: width 1 only with an MPU (and 5.1 for some).
        {0x441, true, kTcbMpu57, U32(84), 1},
        {0x441, false, kTcbMpu57, U32(84), 0},
        {0x441, true, kTcbMpu60, U32(92), 0},
        {0x510, true, kTcbMpu60, U32(92), 1},
        {0x510, false, kTcbMpu63, U8(101), 0},
        {0x510, true, kTcbMpu67, U32(104), 1},
        {0x441, false, kTcbSlot59, U8(22), 0},
        {0x510, false, kTcbSlot59, U8(22), 1},
        {0x520, true, kTcbMpu75, U32(116), 1},
        {0x520, false, kTcbMpu64, U8(80), 0},
        {0x520, false, kTcbSlot59, U8(18), 1},
        // View code.
        {0x400, false, kTcbViewCode, 0x4000, 4},
        {0x520, false, kTcbViewCode, 0x4100, 4},
    };
    // A fresh view per case, and width starting at -1, prove that field() sets the width on every
    // path, including the absent-field path.
    for (const SlotCase& c : cases) {
        auto view = View(c.version, c.mpu);
        int32_t width = -1;
        EXPECT_EQ(view->field(c.slot, &width), c.value)
            << std::hex << c.version << " slot " << std::dec << c.slot;
        EXPECT_EQ(width, c.width) << std::hex << c.version << " slot " << std::dec << c.slot;
    }
}

TEST_F(TcbViewTest, LoadReadsTheReleaseSizeAndZeroesOnFailure) {
    struct Case {
        uint32_t version;
        size_t bytes;
    };
    for (const Case c :
         {Case{0x400, 76}, Case{0x410, 76}, Case{0x420, 80}, Case{0x441, 108}, Case{0x520, 120}}) {
        auto view = View(c.version);
        // The last copied byte matches the fill, and the byte after it is zero up to kCopySize.
        // For 0x441, byte 107 is 107 and byte 108 is 0.
        EXPECT_EQ(view->Copy()[c.bytes - 1], static_cast<uint8_t>(c.bytes - 1));
        if (c.bytes < TcbBaseClass::kCopySize) {
            EXPECT_EQ(view->Copy()[c.bytes], 0);
        }
    }
    auto view = View(0x520);
    // A guarded address fails the load and leaves the copy zeroed, so forwardLink reads 0.
    EXPECT_FALSE(view->load(0));  // guarded
    EXPECT_EQ(view->forwardLink(), 0u);
}

TEST_F(TcbViewTest, NormalisedTypeMapping) {
    struct Case {
        uint32_t version;
        uint8_t stored;
        uint32_t normalised;
    };
    // 0x400 and 0x410 pass the stored type through; later releases remap it, and 0x520 passes 99
    // through unchanged.
    for (const Case c : {Case{0x410, 14, 14}, Case{0x400, 2, 2}, Case{0x420, 14, 128},
                         Case{0x420, 2, 34}, Case{0x441, 9, 41}, Case{0x510, 16, 39},
                         Case{0x520, 16, 18}, Case{0x520, 15, 47}, Case{0x520, 99, 99}}) {
        auto view = View(c.version);
        // The first argument is the flags and the second the stored type; storedType must return
        // the type unchanged.
        view->setTypeAndFlags(0, c.stored);
        EXPECT_EQ(view->normalisedType(), c.normalised) << std::hex << c.version;
        EXPECT_EQ(view->storedType(), c.stored);
    }
}

TEST_F(TcbViewTest, SetTypeAndFlagsFeedsTheFlagQueries) {
    auto old = View(0x400);
    // In 0x400, boundStack comes from the type byte: 0x84 & 0x4 = 0x4. scanWhenCurrent is 0x2,
    // which 0x84 lacks, so it comes from the flags 0x02.
    old->setTypeAndFlags(0x02, 0x84);
    EXPECT_EQ(old->boundStack(), 0x4u);
    EXPECT_EQ(old->scanWhenCurrent(), 0x2u);
    auto v52 = View(0x520);
    // 0x1400 gives boundStack the masked bit 0x1000, and scanWhenCurrent bit 10 shifted down to 1,
    // as in the table rows.
    v52->setTypeAndFlags(0x1400, 14);
    EXPECT_EQ(v52->boundStack(), 0x1000u);
    EXPECT_EQ(v52->scanWhenCurrent(), 1u);
    v52->setTypeAndFlags(0, 14);
    EXPECT_EQ(v52->boundStack(), 0u);
    auto v441 = View(0x441);
    // The 0x441 flags field is 2 bytes wide in the table, but a value set here comes back whole.
    v441->setTypeAndFlags(0x00000006, 14);  // a 32-bit store here
    EXPECT_EQ(v441->taskFlags(), 6u);
}

TEST_F(TcbViewTest, HighWaterPosition) {
    struct Case {
        uint32_t version;
        uint32_t offset;
        int32_t width;
    };
    for (const Case c :
         {Case{0x400, 60, 4}, Case{0x410, 36, 2}, Case{0x430, 40, 2}, Case{0x520, 40, 2}}) {
        int32_t width = 0;
        EXPECT_EQ(View(c.version)->highWaterPosition(&width), c.offset);
        EXPECT_EQ(width, c.width);
    }
}

TEST_F(TcbViewTest, SizesAndExtensions) {
    // kvo_tcb_size missing: the base size, no extensions.
    auto plain = View(0x420);
    EXPECT_EQ(plain->tcbSize(), 80);
    EXPECT_EQ(plain->extensionCount(), 0);
    int32_t width = -1;
    EXPECT_EQ(plain->firstExtension(&width), 0u);
    EXPECT_EQ(width, 0);

    // Smaller than the base: no negative count.
    SetTcbSize(40);
    // 40 is below the base of 80; the count stops at 0 instead of going negative.
    EXPECT_EQ(View(0x420)->extensionCount(), 0);

    // Three extension words.
    SetTcbSize(80 + 12);
    auto three = View(0x420);
    EXPECT_EQ(three->tcbSize(), 92);
    EXPECT_EQ(three->loadExtension(kTcb), 3);
    EXPECT_EQ(three->firstExtension(&width), U32(80));
    EXPECT_EQ(width, 1);
    EXPECT_EQ(three->nextExtension(&width), U32(84));
    EXPECT_EQ(three->nextExtension(&width), U32(88));
    EXPECT_EQ(three->nextExtension(&width), 0u);
    EXPECT_EQ(width, 0);

    // More than 40: only 40 are read and handed out.
    SetTcbSize(80 + 4 * 50);
    auto many = View(0x420);
    EXPECT_EQ(many->extensionCount(), 50);
    EXPECT_EQ(many->loadExtension(kTcb), 50);
    int handed = 0;
    for (many->firstExtension(&width); width != 0; many->nextExtension(&width))
        ++handed;
    EXPECT_EQ(handed, 40);

    // reloadSize follows a changed size.
    SetTcbSize(0);
    // reloadSize re-reads the symbol; 0 falls back to the base of 80, with no extensions.
    many->reloadSize();
    EXPECT_EQ(many->tcbSize(), 80);
    EXPECT_EQ(many->extensionCount(), 0);
}

TEST_F(TcbViewTest, BaseSizeFollowsMpuAndRelease) {
    // The base size grows with an MPU and with the release; none of these raise a notifier
    // message.
    EXPECT_EQ(View(0x441, false)->baseSize(), 84);
    EXPECT_EQ(View(0x441, true)->baseSize(), 92);
    EXPECT_EQ(View(0x510, true)->baseSize(), 108);
    EXPECT_EQ(View(0x520, false)->baseSize(), 96);
    EXPECT_EQ(View(0x520, true)->baseSize(), 120);
    EXPECT_TRUE(notifier.messages.empty());

    facts.kernelVersion = 0x510;
    // Constructed directly with 0x510 facts, the 5.2 class refuses: baseSize is 0, and exactly one
    // internal-error message is sent.
    Tcb520Cls wrong(access, facts, notifier);
    EXPECT_EQ(wrong.baseSize(), 0);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "Tracelens Internal Error: class Tcb520Cls created for non kvo5.2 instance");
}

TEST_F(TcbViewTest, OldestReleaseSlot30DependsOnCtstart) {
    auto view = View(0x400);
    int32_t width = -1;
    // In 0x400 this word at offset 64 exists only while ctstartPresent is false; changing facts
    // after the load changes the answer.
    EXPECT_EQ(view->field(kTcbRecordWord56, &width), U32(64));
    EXPECT_EQ(width, 4);
    facts.ctstartPresent = true;
    EXPECT_EQ(view->field(kTcbRecordWord56, &width), 0u);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(View(0x410)->field(kTcbRecordWord56, &width), 0u);
    EXPECT_EQ(width, 0);
}

// Waited-on object: blocks laid out by hand.
class WaitedOnTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(target.AddMemory(0x8000, 0x1000)); }
    // Forward link at offset 0 and type byte at offset 8, the stored-type offset in the field
    // table.
    void Block(uint32_t at, uint32_t forward, uint8_t type) {
        target.PokeU32(at, forward);
        target.PokeU8(at + 8, type);
    }
    uint32_t WaitedOn(uint32_t tcb) {
        facts.kernelVersion = 0x520;
        auto view = MakeTcbView(0x520, access, facts, notifier);
        view->load(tcb);
        int32_t width = 0;
        const uint32_t result = view->waitedOn(&width);
        EXPECT_EQ(width, 4);
        return result;
    }
    SimulatedTarget target;
    TargetAccess access{&target};
    KernelFacts facts;
    RecordingNotifier notifier;
};

TEST_F(WaitedOnTest, SemaphoreAfterOtherTasks) {
    // The walk follows forward links past the type-14 blocks, 0x8000 and 0x8100, and stops at
    // 0x8200, the first block of another type.
    Block(0x8000, 0x8100, 14);  // the task itself
    Block(0x8100, 0x8200, 14);  // another waiting task
    Block(0x8200, 0x8000, 12);  // the semaphore
    EXPECT_EQ(WaitedOn(0x8000), 0x8200u);
}

TEST_F(WaitedOnTest, RingOfTasksOnlyGivesZero) {
    // No block of another type is ever reached, whether the loop misses the start, returns to it
    // or hits a null link, so the result is 0 in each case.
    Block(0x8000, 0x8100, 14);
    Block(0x8100, 0x8200, 14);
    Block(0x8200, 0x8100, 14);  // a loop that never returns to the start
    EXPECT_EQ(WaitedOn(0x8000), 0u);
    Block(0x8000, 0x8100, 14);
    Block(0x8100, 0x8000, 14);
    EXPECT_EQ(WaitedOn(0x8000), 0u);
    Block(0x8000, 0, 14);
    EXPECT_EQ(WaitedOn(0x8000), 0u);
}

// Elements sit 16 bytes apart after a type-8 header; from 0x8420 the view steps back through
// 0x8410.
TEST_F(WaitedOnTest, QueueArrayElementsStepBackToTheirHead) {
    // Array: header (type 8) then elements (type 9) every 16 bytes.
    Block(0x8400, 0, 8);
    Block(0x8410, 0, 9);
    Block(0x8420, 0, 9);
    Block(0x8000, 0x8420, 14);
    // Reaching the type-8 header yields the element that was linked, not the header.
    EXPECT_EQ(WaitedOn(0x8000), 0x8420u);  // header found: the element itself
    Block(0x8400, 0, 12);
    // Once 0x8400 is not a header, the walk stops there and returns that block.
    EXPECT_EQ(WaitedOn(0x8000), 0x8400u);  // else the first non-element
}

}  // namespace
}  // namespace kvo
