/*
 * Checks the per-release error-name tables. Make picks a table class by version number, and
 * RecordWithCount supplies a config record holding only the error count the tables read. The tests
 * cover table sizes and end entries, the fallback naming of numbers beyond a table or count, and
 * how error entries are decoded from target memory.
 */
#include "viewer/kernel/kernel_errors.h"

#include <gtest/gtest.h>

#include <memory>

#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/kernel/target_access.h"

namespace kvo {
namespace {

// Any version not listed, 52 included, gets the 52 table, so Make(99, r) also yields
// kvoErrors52Cls.
std::unique_ptr<kvoErrorsBaseClass> Make(int version, const KernelConfigRecord& r) {
    switch (version) {
        case 40:
            return std::make_unique<kvoErrors40Cls>(r);
        case 41:
            return std::make_unique<kvoErrors41Cls>(r);
        case 42:
            return std::make_unique<kvoErrors42Cls>(r);
        case 43:
            return std::make_unique<kvoErrors43Cls>(r);
        case 51:
            return std::make_unique<kvoErrors51Cls>(r);
        default:
            return std::make_unique<kvoErrors52Cls>(r);
    }
}

// Only NumErrors is set; the rest of the record stays default-constructed.
KernelConfigRecord RecordWithCount(uint32_t count) {
    KernelConfigRecord record;
    SymbolRecord num;
    num.value = count;
    record.SetNumErrors(num);
    return record;
}

TEST(KernelErrorsTest, TableSizesAndEnds) {
    const KernelConfigRecord record = RecordWithCount(85);
    struct Case {
        int version;
        size_t names;
        const char* first;
        const char* last;
    };
    // Each row gives the table length and its first and last names; 43 ends in a "-" entry and 51
    // is the longest at 100 names.
    for (const Case& c :
         {Case{40, 75, "kvo NO ERROR", "kvo WRONG TYPE QUEUE"},
          Case{41, 69, "kvo OK", "kvo STK OVFL"}, Case{42, 67, "kvo OK", "kvo STK OVFL"},
          Case{43, 70, "kvo OK", "-"}, Case{51, 100, "kvo OK", "Portal error TRANS_INC"},
          Case{52, 85, "kvo OK", "kvo MMF VIOLATION"}}) {
        const auto table = Make(c.version, record);
        ASSERT_EQ(table->Names().size(), c.names) << c.version;
        EXPECT_STREQ(table->Names().front(), c.first);
        EXPECT_STREQ(table->Names().back(), c.last);
    }
}

TEST(KernelErrorsTest, NamingRule) {
    const KernelConfigRecord record = RecordWithCount(85);
    struct Case {
        int version;
        uint32_t error;
        const char* text;
    };
    // Numbers past a table's names print as "Error 0x" with lowercase hex and no padding: 85
    // becomes "Error 0x55" and 200 becomes "Error 0xc8". On 43, number 58 maps to an empty name,
    // not to the fallback.
    for (const Case& c :
         {Case{52, 84, "kvo MMF VIOLATION"}, Case{52, 85, "Error 0x55"},
          Case{51, 86, "Portal error CLIENT_TMO"}, Case{51, 99, "Portal error TRANS_INC"},
          Case{51, 100, "Error 0x64"}, Case{43, 75, "Error 0x4b"}, Case{43, 58, ""},
          Case{42, 14, "kvo_INV EQCB"}, Case{40, 200, "Error 0xc8"}, Case{41, 200, "Error 0xc8"},
          Case{52, 0xFFFFFFFF, "Error 0xffffffff"}}) {
        EXPECT_EQ(Make(c.version, record)->ErrorName(c.error), c.text)
            << c.version << " " << c.error;
    }
    // 51 reports all 100 names and names errors up to 99 even though the record says 85; 52
    // reports the record's 85.
    EXPECT_EQ(Make(51, record)->errorCount(), 100);
    EXPECT_EQ(Make(52, record)->errorCount(), 85);
    // A small count from the target hides names beyond it.
    const KernelConfigRecord small = RecordWithCount(3);
    // With a count of 3, error 2 keeps its name while 3 falls back, although the 52 table itself
    // holds 85 names.
    EXPECT_EQ(Make(52, small)->ErrorName(3), "Error 0x3");
    EXPECT_EQ(Make(52, small)->ErrorName(2), "kvo BLK IN USE");
}

TEST(KernelErrorsTest, ReadErrorEntriesTakesTopByteExceptOn40) {
    SimulatedTarget target;
    ASSERT_TRUE(target.AddMemory(0x2000, 0x100));
    target.PokeU32(0x2000, 0x1111);
    // Entries are three words apart: entry 0 spans 0x2000-0x2008 and entry 1 starts at 0x200C, so
    // its error word sits at 0x2010.
    target.PokeU32(0x2004, 0x1B000000);
    target.PokeU32(0x2008, 0x2222);
    target.PokeU32(0x2010, 0x05000000);
    TargetAccess access(&target);
    const KernelConfigRecord record = RecordWithCount(85);
    const auto newer = Make(41, record)->readErrorEntries(access, 0x2000, 2);
    ASSERT_EQ(newer.size(), 2u);
    EXPECT_EQ(newer[0].word0, 0x1111u);
    // From 41 on only the top byte of the middle word is the error number, so 0x1B000000 gives
    // 0x1B.
    EXPECT_EQ(newer[0].errorNumber, 0x1Bu);
    EXPECT_EQ(newer[0].word2, 0x2222u);
    EXPECT_EQ(newer[1].errorNumber, 0x05u);
    const auto older = Make(40, record)->readErrorEntries(access, 0x2000, 1);
    // 40 keeps the whole middle word as the error number.
    EXPECT_EQ(older[0].errorNumber, 0x1B000000u);
    // A count far beyond reason is bounded.
    EXPECT_EQ(Make(52, record)->readErrorEntries(access, 0x2000, 0xFFFFFFFF).size(),
              kvoErrorsBaseClass::kMaxEntries);
}

}  // namespace
}  // namespace kvo
