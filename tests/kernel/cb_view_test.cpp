/*
 * Tests MakeCbView, which picks a control-block view by type, kernel version and MPU presence, and
 * ControlBlockPool, which reads ranges of such blocks through a view and reports their names. The
 * fixture fills simulated memory so that every byte holds the low eight bits of its offset from
 * kBase. The U8, U16 and U32 helpers give the little-endian value any field at a given offset must
 * then read. A view is built through View, loaded at an address, and its fields are then read by
 * slot number, which returns a value and writes a width.
 */
#include "viewer/kernel/cb_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "viewer/kernel/cb_pool.h"
#include "viewer/kernel/kernel_facts.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

// Start of the patterned memory; every record in these tests is loaded at or after this address.
constexpr uint32_t kBase = 0x1000;

// Bytes count up from 0 at kBase, so a field's value tells its offset.
class CbViewTest : public ::testing::Test {
  protected:
    // The second region at 0x8000 holds the word that the LCB test points its size symbol at.
    void SetUp() override {
        ASSERT_TRUE(target.AddMemory(kBase, 0x1000));
        for (uint32_t i = 0; i < 0x1000; ++i)
            target.PokeU8(kBase + i, static_cast<uint8_t>(i));
        ASSERT_TRUE(target.AddMemory(0x8000, 0x100));
    }
    // Facts are set before MakeCbView is called. The LCB test changes them after creation and the
    // view follows, so the view reads them at field time.
    std::unique_ptr<CbBaseClass> View(uint8_t type, uint32_t version, bool mpu = false) {
        facts.kernelVersion = version;
        facts.mpuPresent = mpu;
        return MakeCbView(type, access, facts, notifier);
    }
    SimulatedTarget target;
    TargetAccess access{&target};
    KernelFacts facts;
    RecordingNotifier notifier;
};

// Expected byte at offset o under the fill pattern, which wraps every 256 bytes.
uint32_t U8(uint32_t o) {
    return o & 0xFF;
}
uint32_t U16(uint32_t o) {
    // Little-endian: U16(2) is 2 | 3 << 8, which is 0x0302.
    return U8(o) | U8(o + 1) << 8;
}
uint32_t U32(uint32_t o) {
    // U32(0) is U16(0) | U16(2) << 16, which is 0x03020100.
    return U16(o) | U16(o + 2) << 16;
}

TEST_F(CbViewTest, SelectionAndRecordSizes) {
    struct Case {
        uint8_t type;
        uint32_t version;
        bool mpu;
        uint32_t size;
    };
    // The same type can change size by version; type 3 at 0x520 is 40 bytes with an MPU and 28
    // without.
    const Case cases[] = {
        {1, 0x410, false, 32},  {1, 0x430, false, 20},  {1, 0x440, false, 24},
        {1, 0x520, false, 32},  {34, 0x410, false, 12}, {2, 0x510, false, 12},
        {34, 0x520, false, 16}, {3, 0x410, false, 32},  {3, 0x500, false, 24},
        {3, 0x510, false, 36},  {3, 0x520, true, 40},   {3, 0x520, false, 28},
        {4, 0x520, false, 40},  {17, 0x410, false, 28}, {17, 0x510, false, 28},
        {17, 0x520, false, 32}, {7, 0x410, false, 40},  {7, 0x420, false, 40},
        {7, 0x430, false, 48},  {40, 0x520, false, 16}, {37, 0x510, false, 16},
        {37, 0x520, false, 24}, {10, 0x520, false, 24}, {14, 0x520, false, 24},
        {15, 0x520, false, 24}, {15, 0x510, false, 16},
    };
    for (const Case& c : cases) {
        auto view = View(c.type, c.version, c.mpu);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->recordSize(), c.size) << int(c.type) << " " << std::hex << c.version;
    }
    // A supported type posts no notifier message.
    EXPECT_TRUE(notifier.messages.empty());
}

// Each unsupported type gives a null view and exactly one message. A known but excluded type and
// an undefined type post different texts.
TEST_F(CbViewTest, TypesWithoutAView) {
    EXPECT_EQ(View(5, 0x520), nullptr);
    EXPECT_EQ(View(99, 0x520), nullptr);
    EXPECT_EQ(notifier.messages,
              (std::vector<std::string>{
                  "InternalTracelensError: CbDataClass::CbDataClass KVO_CB_EF type is not valid",
                  "InternalTracelensError: CbDataClass::CbDataClass this type is not defined"}));
}

TEST_F(CbViewTest, FieldsByLayout) {
    struct Case {
        uint8_t type;
        uint32_t version;
        bool mpu;
        int slot;
        uint32_t value;
        int32_t width;
    };
    // A slot keeps its meaning while its offset moves by layout, as type 34 slot 4 does from
    // offset 0 to offset 8. Bit fields report width 1: for type 3 at 0x510, U16(30) is 0x1F1E, so
    // slot 30 is 0xE and slot 31 is 0x1. A slot the layout lacks reads 0 with width 0.
    const Case cases[] = {
        {34, 0x410, false, 4, U32(0), 4},
        {34, 0x420, false, 4, U32(8), 4},
        {34, 0x520, false, 6, U32(0), 4},
        {34, 0x520, false, 21, 0, 1},  // false for every view but the MCB ones
        {3, 0x410, false, 21, U8(9), 1},
        {3, 0x500, false, 25, U16(10), 2},
        {3, 0x510, false, 30, U16(30) & 0xf, 1},
        {3, 0x510, false, 31, (U16(30) >> 4) & 0xf, 1},
        {3, 0x520, true, 29, U8(32), 1},
        {3, 0x520, true, 33, (U16(34) >> 9) & 1, 1},
        {3, 0x520, true, 35, U32(36), 1},
        {17, 0x410, false, 20, U32(24), 4},
        {17, 0x420, false, 20, U32(12), 4},
        {40, 0x410, false, 36, U16(10) >> 15, 2},
        {40, 0x410, false, 39, (U16(10) >> 8) & 0x7f, 2},
        {40, 0x420, false, 37, (U8(11) >> 1) & 1, 1},
        {40, 0x420, false, 39, U8(11) & 0x7f, 1},
        {1, 0x410, false, 54, U32(0), 4},
        {1, 0x430, false, 55, U8(1), 1},
        {1, 0x440, false, 55, U16(2), 2},
        {1, 0x520, false, 58, U32(24), 4},
        {4, 0x520, false, 44, U8(9), 1},
        {4, 0x520, false, 65, U32(32), 1},
        {7, 0x430, false, 74, (U8(9) >> 1) & 0x3, 1},
        {7, 0x430, false, 67, U32(44), 4},
        {7, 0x430, false, 68, 0, 0},
        {37, 0x520, false, 44, U16(10), 2},
        {10, 0x520, false, 38, U8(11) & 1, 1},
        {15, 0x520, false, 42, U8(10), 1},
        {14, 0x520, false, 65, U32(12), 1},
        {14, 0x520, false, 99, 0, 0},
    };
    for (const Case& c : cases) {
        auto view = View(c.type, c.version, c.mpu);
        // load copies recordSize bytes from the address and must come before field.
        ASSERT_TRUE(view->load(kBase));
        // Starting at -1 shows whether field wrote a width at all.
        int32_t width = -1;
        EXPECT_EQ(view->field(c.slot, &width), c.value)
            << int(c.type) << " " << std::hex << c.version << std::dec << " slot " << c.slot;
        EXPECT_EQ(width, c.width) << int(c.type) << " slot " << c.slot;
    }
}

TEST_F(CbViewTest, ShortRecordsReadZeroPastTheirEnd) {
    auto view = View(3, 0x520, false);  // 28 bytes without an MPU
    ASSERT_TRUE(view->load(kBase));
    int32_t width = 0;
    // U32(36) is nonzero in memory, yet it reads 0 because it lies beyond the 28-byte record.
    EXPECT_EQ(view->field(35, &width), 0u);  // u32 at 36
    EXPECT_EQ(view->field(34, &width), 0u);  // u32 at 28: past the 28 bytes
}

TEST_F(CbViewTest, LcbUsesTargetSizeAndMpuWidths) {
    // The LCB view takes its size from the word at kvo_lcb_size, which is 44 here, not from a
    // fixed layout.
    target.PokeU32(0x8000, 44);
    target.DefineSymbol("kvo_lcb_size", 0x8000);
    auto view = View(18, 0x520, false);
    EXPECT_EQ(view->recordSize(), 44u);
    // Loading at kBase + 44 puts record offset n at memory offset 44 + n.
    ASSERT_TRUE(view->load(kBase + 44));
    int32_t width = -1;
    // Slot 7 gives the record's own address rather than a byte read from memory.
    EXPECT_EQ(view->field(7, &width), kBase + 44);
    EXPECT_EQ(width, 4);
    EXPECT_EQ(view->field(9, &width), (U8(44 + 9) >> 1) & 1);
    EXPECT_EQ(view->field(17, &width), U32(44 + 28));
    EXPECT_EQ(width, 0);
    // This change is seen by the existing view: slot 17's width goes from 0 to 1.
    facts.mpuPresent = true;
    view->field(17, &width);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(view->field(65, &width), U32(44));
    EXPECT_EQ(width, 1);
}

TEST_F(CbViewTest, SelectAndClear) {
    auto view = View(40, 0x520);
    // Each load appends a record. A 16-byte type-40 record at 0x520 makes the second one start at
    // kBase + 16.
    view->load(kBase);
    view->load(kBase + 16);
    EXPECT_TRUE(view->select(0));
    EXPECT_EQ(view->currentAddress(), kBase);
    EXPECT_EQ(view->field(20), U32(12));
    EXPECT_TRUE(view->select(1));
    EXPECT_EQ(view->field(20), U32(16 + 12));
    // select fails past the last record and after clear.
    EXPECT_FALSE(view->select(2));
    view->clear();
    EXPECT_FALSE(view->select(0));
}

class PoolTest : public ::testing::Test {
  protected:
    // Three 24-byte type-15 blocks start at 0x2000. Each holds at offset 16 a pointer to a
    // NUL-terminated name at 0x2800 + 32 * i.
    void SetUp() override {
        ASSERT_TRUE(target.AddMemory(0x2000, 0x1000));
        facts.kernelVersion = 0x520;
        // Three named semaphores every 24 bytes.
        for (uint32_t i = 0; i < 3; ++i) {
            const uint32_t at = 0x2000 + i * 24;
            const uint32_t name = 0x2800 + i * 32;
            const std::string text = "sem" + std::to_string(i);
            // The size includes the terminating NUL.
            target.Poke(name, std::span<const uint8_t>(
                                  reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1));
            target.PokeU32(at + 16, name);
        }
    }
    SimulatedTarget target;
    TargetAccess access{&target};
    KernelFacts facts;
    RecordingNotifier notifier;
    std::vector<std::pair<uint32_t, std::string>> named;
    // Records every address and name pair that the pool reports.
    ControlBlockPool::NameSink sink = [this](uint32_t a, const std::string& n) {
        named.emplace_back(a, n);
    };
};

TEST_F(PoolTest, ReadsInclusiveRangeWithNames) {
    ControlBlockPool pool(15, access, facts, notifier);
    // The range includes both ends: 0x2000 to 0x2030 in 24-byte steps gives three blocks.
    ASSERT_TRUE(pool.loadPool(0x2000, 0x2030, false, sink));
    EXPECT_EQ(pool.addresses(), (std::vector<uint32_t>{0x2000, 0x2018, 0x2030}));
    EXPECT_EQ(pool.data().names(), (std::vector<std::string>{"sem0", "sem1", "sem2"}));
    EXPECT_EQ(named.size(), 3u);
    // recordAddress also selects that record in the view, as the next line shows. An index past
    // the end returns 0.
    EXPECT_EQ(pool.recordAddress(1), 0x2018u);
    EXPECT_EQ(pool.view()->currentAddress(), 0x2018u);
    EXPECT_EQ(pool.recordAddress(3), 0u);
    EXPECT_FALSE(pool.loadedOnce());
}

TEST_F(PoolTest, DegenerateRanges) {
    ControlBlockPool pool(15, access, facts, notifier);
    // Equal ends read one block. A last address below the first reads only the first block. A
    // first address of 0 fails and empties the pool.
    ASSERT_TRUE(pool.loadPool(0x2018, 0x2018, false, sink));
    EXPECT_EQ(pool.addresses().size(), 1u);
    ASSERT_TRUE(pool.loadPool(0x2030, 0x2000, false, sink));  // last below first
    EXPECT_EQ(pool.addresses(), std::vector<uint32_t>{0x2030});
    EXPECT_FALSE(pool.loadPool(0, 0x2030, false, sink));
    EXPECT_TRUE(pool.addresses().empty());
    // A last address far beyond the first is bounded.
    ASSERT_TRUE(pool.loadPool(0x2000, 0xFFFFFFF0, false, sink));
    EXPECT_EQ(pool.addresses().size(), ControlBlockPool::kMaxRecords);
}

TEST_F(PoolTest, OnceAppendsAndIsSkippedUntilCleared) {
    ControlBlockPool pool(15, access, facts, notifier);
    ASSERT_TRUE(pool.loadPool(0x2000, 0x2000, false, sink));
    // A load with once set appends to the records already held and sets loadedOnce.
    ASSERT_TRUE(pool.loadPool(0x2018, 0x2030, true, sink));
    EXPECT_EQ(pool.addresses().size(), 3u);
    EXPECT_TRUE(pool.loadedOnce());
    // Repeating it is skipped until ClearLoadedOnce, after which it appends again.
    ASSERT_TRUE(pool.loadPool(0x2018, 0x2030, true, sink));
    EXPECT_EQ(pool.addresses().size(), 3u);
    pool.ClearLoadedOnce();
    ASSERT_TRUE(pool.loadPool(0x2018, 0x2018, true, sink));
    EXPECT_EQ(pool.addresses().size(), 4u);
}

TEST_F(PoolTest, LcbPoolWithoutSizeReadsNothing) {
    ControlBlockPool pool(18, access, facts, notifier);  // kvo_lcb_size missing
    // Without the size symbol the LCB view cannot size its records, so the load fails and nothing
    // is read.
    EXPECT_FALSE(pool.loadPool(0x2000, 0x2100, false, sink));
    EXPECT_TRUE(pool.addresses().empty());
}

}  // namespace
}  // namespace kvo
