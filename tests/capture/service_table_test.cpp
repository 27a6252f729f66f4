/*
 * Tests the per-kernel service tables and the helpers built on them. ServiceTable::ForKernel picks
 * a table whose rows are laid out as seven unknown rows, then the services, then an empty
 * terminator. LookupService maps an event id to a row, its name and whether it matched.
 * ParameterKind and ReturnKind read a row's kinds, giving 0 outside the table. FormatValue renders
 * a raw word by kind, using a fake HandleNames for handle and second-key names.
 */
#include "viewer/capture/service_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

// Handle names as the handle table would give them, for two known entries.
class FakeHandleNames : public HandleNames {
  public:
    // Gives fixed names for 0, all ones and one known handle, and the 8-digit hex form otherwise,
    // so the handle kind's output can be checked exactly.
    std::string DisplayName(uint32_t handle) const override {
        if (handle == 0)
            return "NULL";
        if (handle == 0xFFFFFFFFu)
            return "INF";
        if (handle == 0x1000)
            return "TaskA";
        return StrFormat("0x%8.8x", handle);
    }
    // Only one key has a name; any other key gets no name, which the formatting cases expect to
    // fall back to hex.
    std::optional<std::string> NameOfSecondKey(uint32_t key) const override {
        if (key == 0x20001234u)
            return std::string("SemB");
        return std::nullopt;
    }
};

// FNV-1a over the service rows (name, both ids, return and parameter kinds),
// so that any change to a row shows up.
uint64_t RowsFingerprint(std::span<const ServiceRow> rows) {
    // These are the standard 64-bit FNV offset basis and prime, applied one byte at a time by mix.
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint8_t b) {
        h ^= b;
        h *= 0x100000001b3ull;
    };
    for (const ServiceRow& row : rows) {
        for (const char* p = row.name; *p; ++p)
            mix(static_cast<uint8_t>(*p));
        // The zero after each name keeps row boundaries apart, so "ab" followed by "c" hashes
        // differently from "a" followed by "bc".
        mix(0);
        // Each 16-bit id is fed low byte first, so a change in either byte changes the hash.
        mix(static_cast<uint8_t>(row.id));
        mix(static_cast<uint8_t>(row.id >> 8));
        mix(static_cast<uint8_t>(row.secondId));
        mix(static_cast<uint8_t>(row.secondId >> 8));
        mix(row.returnKind);
        for (uint8_t k : row.parameterKinds)
            mix(k);
    }
    return h;
}

// The expected row count, the fingerprint of the service rows, and whether the table's unknown
// rows repeat their id in the second id column.
struct TableShape {
    uint32_t kernel;
    int count;
    uint64_t fingerprint;
    bool olderIdsInSecondColumn;
};

class ServiceTableShapeTest : public ::testing::TestWithParam<TableShape> {};

TEST_P(ServiceTableShapeTest, UnknownRowsTerminatorAndServiceRows) {
    const TableShape& shape = GetParam();
    const ServiceTable& table = ServiceTable::ForKernel(shape.kernel);
    // The count covers every row, including the seven unknown rows and the terminator; in the
    // table for 0x520, row 146 is the terminator and 147 lies outside.
    ASSERT_EQ(table.ServiceCount(), shape.count);
    EXPECT_EQ(ServiceCount(shape.kernel), shape.count);
    const auto rows = table.Rows();

    // Unknown row i carries id 0x0FFF + 0x1000 × i and i handle parameters; for example, row 2 has
    // id 0x2FFF and two handle parameters.
    for (int i = 0; i < 7; ++i) {
        const ServiceRow& row = rows[i];
        EXPECT_STREQ(row.name, "UnknownID");
        EXPECT_EQ(row.id, 0x0FFF + 0x1000 * i);
        if (shape.olderIdsInSecondColumn) {
            EXPECT_EQ(row.secondId, row.id);
        }
        EXPECT_EQ(table.ReturnKind(i), kKindHandle);
        EXPECT_EQ(table.ParameterCount(i), i);
        for (int p = 1; p <= i; ++p)
            EXPECT_EQ(table.ParameterKind(i, p), kKindHandle);
    }

    const ServiceRow& last = rows.back();
    EXPECT_STREQ(last.name, "");
    EXPECT_EQ(last.id, 0);

    // This drops the 7 unknown rows and the final terminator, which is why 8 is subtracted,
    // leaving only the named services.
    const auto services = rows.subspan(7, rows.size() - 8);
    for (const ServiceRow& row : services) {
        const size_t len = std::strlen(row.name);
        ASSERT_GT(len, 2u);
        EXPECT_STREQ(row.name + len - 2, "()") << row.name;
        for (uint8_t k : row.parameterKinds)
            EXPECT_LE(k, kKindNameAddress) << row.name;
    }
    // Any change to a service's name, ids or kinds alters this value, so the expected fingerprints
    // pin the tables' content.
    EXPECT_EQ(RowsFingerprint(services), shape.fingerprint);
}

// 0x51F and 0x400 share both the count and the fingerprint, so they are expected to resolve to the
// same table.
INSTANTIATE_TEST_SUITE_P(Tables,
                         ServiceTableShapeTest,
                         ::testing::Values(TableShape{0x520, 147, 0x1b3e498fd3c53276ull, false},
                                           TableShape{0x51F, 257, 0x298b5e6a01199f79ull, true},
                                           TableShape{0x400, 257, 0x298b5e6a01199f79ull, true}));

// Every row counts here, so the unknown rows and the terminator must not share an id with any
// service.
TEST(ServiceTableTest, CurrentIdsAreUnique) {
    std::set<uint16_t> seen;
    for (const ServiceRow& row : ServiceTable::ForKernel(0x520).Rows()) {
        EXPECT_TRUE(seen.insert(row.id).second) << row.name;
    }
}

// In the table for 0x430, a name may appear on several rows; lookup is expected to use the first
// row that carries the id.
TEST(ServiceTableTest, OlderTableKeepsRepeatedNamesAsOwnRows) {
    std::map<std::string, int> counts;
    for (const ServiceRow& row : ServiceTable::ForKernel(0x430).Rows())
        ++counts[row.name];
    EXPECT_EQ(counts["kvo_HeapScan()"], 3);
    EXPECT_EQ(counts["kvo_TimerStart()"], 3);
    EXPECT_EQ(counts["kvo_HeapInit()"], 4);
}

// One lookup case: the kernel value, the id looked up, the expected name and match flag, and the
// kinds of the row the lookup lands on.
struct LookupCase {
    uint32_t kernel;
    uint16_t id;
    const char* name;
    bool found;
    int parameters;  // leading non-zero parameter kinds of the row used
    uint8_t firstKinds[3];
    uint8_t returnKind;
};

class LookupServiceTest : public ::testing::TestWithParam<LookupCase> {};

// Kinds are read through both the table's members and the free functions, so the two paths must
// agree on the row index.
TEST_P(LookupServiceTest, NameRowAndKinds) {
    const LookupCase& c = GetParam();
    const ServiceMatch match = LookupService(c.kernel, c.id);
    EXPECT_EQ(match.name, c.name);
    EXPECT_EQ(match.found, c.found);
    EXPECT_EQ(ServiceTable::ForKernel(c.kernel).ParameterCount(match.row), c.parameters);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(ParameterKind(c.kernel, match.row, p + 1), c.firstKinds[p]);
    EXPECT_EQ(ReturnKind(c.kernel, match.row), c.returnKind);
}

// An unmatched id is expected to be named from its low three hex digits and to land on the unknown
// row picked by its top digit, capped at 6: 0x2006 gives "Unknown #006" with two parameters, while
// 0x7123 and 0xF001 both use row 6.
INSTANTIATE_TEST_SUITE_P(
    Ids,
    LookupServiceTest,
    ::testing::Values(LookupCase{0x520, 0x2006, "kvo_BlockUnmake()", true, 2, {6, 6, 0}, 6},
                      LookupCase{0x600, 0x2006, "kvo_BlockUnmake()", true, 2, {6, 6, 0}, 6},
                      // Not in the first column of the older table: the unknown row of two.
                      LookupCase{0x430, 0x2006, "Unknown #006", false, 2, {6, 6, 0}, 6},
                      // The id given to a return without a call.
                      LookupCase{0x520, 0x0092, "Unknown #092", false, 0, {0, 0, 0}, 6},
                      LookupCase{0x520, 0x7123, "Unknown #123", false, 6, {6, 6, 6}, 6},
                      LookupCase{0x520, 0xF001, "Unknown #001", false, 6, {6, 6, 6}, 6},
                      LookupCase{0x520, 0x0000, "Unknown #000", false, 0, {0, 0, 0}, 6},
                      LookupCase{0x520, 0x0FFF, "UnknownID", true, 0, {0, 0, 0}, 6},
                      LookupCase{0x520, 0x810A, "mp_TPortalOpen()", true, 6, {6, 3, 3}, 4},
                      LookupCase{0x520, 0x4012, "kvo_EventFlagsTest()", true, 4, {6, 3, 2}, 3},
                      // 0x440..0x51F use the second column; the first row carrying the id wins.
                      LookupCase{0x440, 0x3026, "kvo_HeapScan()", true, 2, {6, 3, 0}, 4},
                      LookupCase{0x51F, 0x4026, "kvo_HeapScan()", true, 3, {6, 3, 3}, 4},
                      LookupCase{0x440, 0x002E, "kvo_LSRsOff()", true, 0, {0, 0, 0}, 4},
                      LookupCase{0x51F, 0x5022, "kvo_HeapInit()", true, 5, {3, 3, 6}, 3},
                      // Before 0x440 the first column.
                      LookupCase{0x43F, 0x002E, "Unknown #02e", false, 0, {0, 0, 0}, 6},
                      LookupCase{0x430, 0x201B, "kvo_HeapScan()", true, 2, {6, 3, 0}, 4},
                      LookupCase{0x410, 0x3001, "kvo_BlockCreatePoolDAR()", true, 4, {3, 3, 6}, 6},
                      LookupCase{0x400, 0x5069, "kvo_TimerStart()", true, 5, {6, 3, 3}, 4},
                      // 0x7777 marks a missing service, it never matches.
                      LookupCase{0x430, 0x7777, "Unknown #777", false, 6, {6, 6, 6}, 6},
                      LookupCase{0x450, 0x7777, "Unknown #777", false, 6, {6, 6, 6}, 6}));

// Parameter positions count from 1, so position 0, any position beyond the row's parameter count,
// and any row index outside the table all read as 0.
TEST(ServiceTableTest, KindsOutsideTheTableAreZero) {
    const ServiceTable& table = ServiceTable::ForKernel(0x520);
    const int kernelRow = table.LookupService(0x4001).row;  // kvo_BlockGet(): 6 6 3 6
    EXPECT_EQ(table.ParameterKind(kernelRow, 0), 0);
    EXPECT_EQ(table.ParameterKind(kernelRow, 4), kKindHandle);
    EXPECT_EQ(table.ParameterKind(kernelRow, 5), 0);
    EXPECT_EQ(table.ParameterKind(kernelRow, 7), 0);
    EXPECT_EQ(table.ParameterKind(-1, 1), 0);
    EXPECT_EQ(table.ParameterKind(147, 1), 0);
    EXPECT_EQ(table.ReturnKind(-1), 0);
    EXPECT_EQ(table.ReturnKind(147), 0);
    EXPECT_EQ(table.ReturnKind(146), 0);  // terminator
}

struct FormatCase {
    uint32_t value;
    int kind;
    const char* text;
};

class FormatValueTest : public ::testing::TestWithParam<FormatCase> {};

// Kinds 6 and 9 go through the fake names; the other kinds depend only on the value.
TEST_P(FormatValueTest, RendersByKind) {
    const FormatCase& c = GetParam();
    FakeHandleNames names;
    EXPECT_EQ(FormatValue(c.value, c.kind, names), c.text);
}

// Traced cases: kind 1 gives the low byte in decimal (0x34 is 52), and kind 2 gives the low 16
// bits (0x5678 is 22136). Kind 8 has three special words; with the top bit set it gives
// milliseconds (0x80000064 is "100 msec"); otherwise it gives plain decimal. Kinds outside 0 to 9
// give empty text.
INSTANTIATE_TEST_SUITE_P(Kinds,
                         FormatValueTest,
                         ::testing::Values(FormatCase{0x1234, 0, ""},
                                           FormatCase{0x1234, 1, "52"},
                                           FormatCase{0x12345678, 2, "22136"},
                                           FormatCase{0xFFFFFFFF, 3, "4294967295"},
                                           FormatCase{0, 4, "FALSE"},
                                           FormatCase{0x100, 4, "TRUE"},
                                           FormatCase{0xFFFFFFFE, 5, "-2"},
                                           FormatCase{0x1000, 6, "TaskA"},
                                           FormatCase{0, 6, "NULL"},
                                           FormatCase{0xFFFFFFFF, 6, "INF"},
                                           FormatCase{0x1001, 6, "0x00001001"},
                                           FormatCase{0xAB, 7, "0x000000ab"},
                                           FormatCase{0xFFFFFFFF, 8, "TMO_INF"},
                                           FormatCase{0xFFFFFFFE, 8, "TMO_NOCHG"},
                                           FormatCase{0, 8, "TMO_NOWAIT"},
                                           FormatCase{0x80000064, 8, "100 msec"},
                                           FormatCase{0x80000000, 8, "0 msec"},
                                           FormatCase{250, 8, "250"},
                                           FormatCase{0x20001234, 9, "SemB"},
                                           FormatCase{0x20001238, 9, "0x20001238"},
                                           FormatCase{5, 10, ""},
                                           FormatCase{5, -1, ""},
                                           FormatCase{5, 255, ""}));

}  // namespace
}  // namespace kvo
