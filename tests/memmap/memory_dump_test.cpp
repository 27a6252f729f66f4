/*
 * Tests MemoryDump: how a DumpRequest becomes listing lines, and how ReadUp and ReadDown grow the
 * buffer. The lines hold rulers, hex items in the chosen unit, a character column, stack markers
 * and a hint to read more. Counting builds requests through ReadOrCount with a null target, so
 * each byte equals the low byte of its address and the expected hex and characters follow
 * directly. FakePort implements TargetPort: each byte it returns is (address * 7) & 0xFF, and it
 * logs every read's address and length. Live-read tests can then check what was fetched.
 */
#include "viewer/memmap/memory_dump.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "viewer/kernel/target_access.h"

namespace kvo {
namespace {

const std::string kStartRuler =
    "-----start--------------------------------------------------------------------------------";
const std::string kEndRuler =
    "-----end----------------------------------------------------------------------------------";
const std::string kTopRuler =
    "-----top----------------------------------------------------------------------------------";
const std::string kBottomRuler =
    "-----bottom-------------------------------------------------------------------------------";

// A target whose byte at address a is (a * 7) & 0xFF; records each read.
class FakePort : public TargetPort {
  public:
    bool IsUp() const override { return up; }
    bool Read(uint32_t address, std::span<uint8_t> destination, uint32_t, uint32_t) override {
        reads.push_back({address, static_cast<uint32_t>(destination.size())});
        for (std::size_t i = 0; i < destination.size(); ++i)
            destination[i] = static_cast<uint8_t>((address + i) * 7);
        return true;
    }
    bool Write(uint32_t, std::span<const uint8_t>, uint32_t) override { return false; }
    std::optional<TargetSymbol> LookUp(const std::string&, uint32_t) override { return {}; }

    bool up = true;
    std::vector<std::pair<uint32_t, uint32_t>> reads;
};

// The buffer has 16 bytes beyond size, so a line that runs past the area's end still has real
// bytes to show.
DumpRequest Counting(uint32_t start, uint32_t size, uint32_t end, uint32_t type) {
    DumpRequest r;
    r.buffer.resize(size + 16);
    ReadOrCount(nullptr, start, r.buffer);
    r.start = start;
    r.size = size;
    r.areaEnd = end;
    r.type = type;
    r.name = "area";
    return r;
}

std::vector<std::string> Texts(const std::vector<DumpLine>& lines) {
    std::vector<std::string> out;
    for (const DumpLine& l : lines)
        out.push_back(l.text);
    return out;
}

// A single 16-byte line sits between the start and end rulers.
TEST(MemoryDumpListing, RulerStringsAreNinetyCharacters) {
    MemoryDump dump;
    dump.SetData(Counting(0x1000, 16, 0x100F, 0x400001));
    const auto lines = Texts(dump.Lines());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], kStartRuler);
    EXPECT_EQ(lines[2], kEndRuler);
    EXPECT_EQ(kStartRuler.size(), 90u);
}

// 44 bytes make two full lines and a third line of 12. That third line leaves its fourth
// 9-character column blank. After the end ruler, the same address repeats with only bytes 0x2C to
// 0x2F. Those bytes come from the spare bytes beyond size.
TEST(MemoryDumpListing, AreaOf44BytesSplitsItsThirdLine) {
    MemoryDump dump;
    dump.SetData(Counting(0x20000100, 44, 0x2000012B, 0x400001));
    const auto lines = Texts(dump.Lines());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], kStartRuler);
    EXPECT_EQ(lines[1], "20000100  03020100 07060504 0B0A0908 0F0E0D0C  |................|");
    EXPECT_EQ(lines[3],
              "20000120  23222120 27262524 2B2A2928 " + std::string(9, ' ') + " | !\"#$%&'()*+|");
    EXPECT_EQ(lines[4], kEndRuler);
    // The rest: the address part, three empty item columns, the remaining item,
    // a blank per byte of the first part, then its characters.
    EXPECT_EQ(lines[5],
              "20000120 " + std::string(27, ' ') + "2F2E2D2C " + std::string(12, ' ') + " |,-./|");
}

// 48 bytes end on a 16-byte line, so no line follows the end ruler.
TEST(MemoryDumpListing, AreaOf48BytesEndsWithoutSplit) {
    MemoryDump dump;
    dump.SetData(Counting(0x20000100, 48, 0x2000012F, 0x400001));
    const auto lines = Texts(dump.Lines());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].substr(0, 10), "20000120  ");
    EXPECT_EQ(lines[4], kEndRuler);
}

// In 8-bit units the third line shows its 12 bytes padded with blanks. No line follows the ruler.
TEST(MemoryDumpListing, EightBitUnitNeverSplits) {
    MemoryDump dump;
    dump.SetData(Counting(0x100, 44, 0x12B, 0x400001));
    dump.SetUnit(DumpUnit::k8);
    const auto lines = Texts(dump.Lines());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "00000120  20 21 22 23 24 25 26 27 28 29 2A 2B " + std::string(12, ' ') +
                            " | !\"#$%&'()*+|");
    EXPECT_EQ(lines[4], kEndRuler);
}

// An area with kUnknownEnd reports AreaStart 0. Its 64 bytes give exactly four data lines, with no
// rulers and no hint.
TEST(MemoryDumpListing, UnknownAreaHasNoRulersAndNoHint) {
    MemoryDump dump;
    dump.SetData(Counting(0x1000, 64, MemoryDump::kUnknownEnd, 0xFF000000));
    EXPECT_EQ(dump.AreaStart(), 0u);
    const auto lines = dump.Lines();
    ASSERT_EQ(lines.size(), 4u);
    for (const DumpLine& l : lines)
        EXPECT_EQ(l.kind, DumpLineKind::kData);
}

// The area ends at 0x2000, well past the 32 dumped bytes, so the listing is the start ruler, two
// data lines and the hint, with no end ruler.
TEST(MemoryDumpListing, HintWhenTheAreaGoesOnPastTheDump) {
    MemoryDump dump;
    dump.SetData(Counting(0x1000, 32, 0x2000, 0x400001));
    const auto lines = dump.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines.back().text, "click Down for more... ");
    // The copy text has the same lines, joined by CR LF, without the hint.
    const std::string copy = dump.CopyText();
    EXPECT_EQ(copy, lines[0].text + "\r\n" + lines[1].text + "\r\n" + lines[2].text);
}

// Each of these types switches the unit to stack, which lists four bytes per line between top and
// bottom rulers. The line at value 0x2008 gets a marker. Type 0x47000 combines the bits of the
// first three and shows all three markers. Switching to 32-bit units drops every marker.
TEST(MemoryDumpListing, StackMarkerOnlyInStackView) {
    struct Case {
        uint32_t type;
        std::string suffix;
    };
    const Case cases[] = {
        {0x41000, "  <-sp"},
        {0x42000, "  <-tcb.sp"},
        {0x44000, "  <-tcb.sbp"},
        {0x4000000, "  <-sp"},
        {0x47000, "  <-sp  <-tcb.sp  <-tcb.sbp"},
    };
    for (const Case& c : cases) {
        DumpRequest r = Counting(0x2000, 32, 0x201F, c.type);
        r.value = 0x2008;
        MemoryDump dump;
        dump.SetData(r);
        ASSERT_EQ(dump.Unit(), DumpUnit::kStack);
        const auto lines = dump.Lines();
        ASSERT_EQ(lines[0].text, kTopRuler);
        EXPECT_EQ(lines.back().text, kBottomRuler);
        int marked = 0;
        for (const DumpLine& l : lines) {
            const bool hasMark = l.text.find("  <-") != std::string::npos;
            marked += hasMark;
            if (hasMark) {
                EXPECT_EQ(l.address, 0x2008u);
                EXPECT_EQ(l.text, "00002008  0B0A0908  |....|" + c.suffix);
            }
        }
        EXPECT_EQ(marked, 1) << std::hex << c.type;
        dump.SetUnit(DumpUnit::k32);
        for (const DumpLine& l : dump.Lines())
            EXPECT_EQ(l.text.find("<-"), std::string::npos);
    }
}

// substr(10) skips the 8-digit address and two spaces. When the view flag equals the target flag,
// each item shows its bytes in reverse memory order; when they differ, in memory order. 8-bit
// items always follow memory order.
TEST(MemoryDumpListing, EndiannessFollowsTheViewAgainstTheTarget) {
    DumpRequest r;
    r.buffer = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    r.start = 0x100;
    r.size = 8;
    r.areaEnd = MemoryDump::kUnknownEnd;
    struct Case {
        bool target, view;
        DumpUnit unit;
        std::string items;
    };
    const Case cases[] = {
        {false, false, DumpUnit::k32, "04030201 08070605 "},
        {false, true, DumpUnit::k32, "01020304 05060708 "},
        {true, true, DumpUnit::k32, "04030201 08070605 "},
        {true, false, DumpUnit::k32, "01020304 05060708 "},
        {false, false, DumpUnit::k16, "0201 0403 0605 0807 "},
        {false, true, DumpUnit::k16, "0102 0304 0506 0708 "},
        {false, false, DumpUnit::k64, "0807060504030201 "},
        {false, true, DumpUnit::k8, "01 02 03 04 05 06 07 08 "},
    };
    for (const Case& c : cases) {
        MemoryDump dump(c.target);
        dump.SetData(r);
        dump.SetUnit(c.unit);
        dump.SetBigEndianView(c.view);
        const std::string line = dump.Lines().at(0).text;
        EXPECT_EQ(line.substr(10, c.items.size()), c.items);
    }
}

// DumpSize falls back to the five bytes actually supplied. The second item is padded with zeros
// above the one real byte 0x45.
TEST(MemoryDumpListing, ShowsOnlyTheBytesHandedOver) {
    DumpRequest r;
    r.buffer = {0x41, 0x42, 0x43, 0x44, 0x45};
    r.start = 0x100;
    r.size = 0x40000000;  // a size the buffer does not back
    r.areaEnd = MemoryDump::kUnknownEnd;
    MemoryDump dump;
    dump.SetData(r);
    EXPECT_EQ(dump.DumpSize(), 5u);
    const auto lines = dump.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // A partial item reads the missing bytes as zeros.
    EXPECT_EQ(lines[0].text, "00000100  44434241 00000045 " + std::string(18, ' ') + " |ABCDE|");
}

// Reading up from 0x400 can only reach address 0, so it adds 0x400 bytes instead of a larger
// block. A second call adds nothing.
TEST(MemoryDumpReadMore, UpAt0x400AddsOnly0x400Bytes) {
    MemoryDump dump;
    dump.SetData(Counting(0x400, 32, 0x41F, 0x400001));
    EXPECT_EQ(dump.ReadUp(nullptr), 0x400u);
    EXPECT_EQ(dump.DumpStart(), 0u);
    EXPECT_EQ(dump.DumpSize(), 0x420u);
    // Counting fill from the low byte of the first address read.
    EXPECT_EQ(dump.Buffer()[0], 0x00);
    EXPECT_EQ(dump.Buffer()[0x1FF], 0xFF);
    EXPECT_EQ(dump.Buffer()[0x400], 0x00);  // the old bytes follow
    EXPECT_EQ(dump.ReadUp(nullptr), 0u);
}

// ReadUp adds 2048 bytes, which is 2048 / 16 = 128 lines. KeepTopLine moves each old index by 128,
// so a ruler or data line stays at the top.
TEST(MemoryDumpReadMore, UpKeepsTheTopLineOnTheSameBytes) {
    MemoryDump dump;
    dump.SetData(Counting(0x10000, 64, 0x1003F, 0x400001));
    const auto before = dump.Lines();
    EXPECT_EQ(dump.ReadUp(nullptr), 2048u);
    const auto after = dump.Lines();
    // 2048 bytes are 128 new lines; a ruler at the top stays above its line.
    EXPECT_EQ(dump.KeepTopLine(before, 0, after), 128u);
    EXPECT_EQ(after[128].text, kStartRuler);
    EXPECT_EQ(dump.KeepTopLine(before, 1, after), 129u);
    EXPECT_EQ(after[129].address, 0x10000u);
    EXPECT_EQ(dump.KeepTopLine(before, 3, after), 131u);
}

// 44 bytes end at 0x102C. Adding 2048 - 12 = 2036 bytes brings the total to 2080 = 130 * 16. That
// takes one port read starting right after the old end.
TEST(MemoryDumpReadMore, DownEndsOnASixteenByteBoundaryAndReadsTheTarget) {
    FakePort port;
    TargetAccess target(&port);
    MemoryDump dump;
    dump.SetData(Counting(0x1000, 44, 0x102B, 0x400001));
    EXPECT_EQ(dump.ReadDown(&target), 2048u - 12u);
    EXPECT_EQ(dump.DumpSize() % 16, 0u);
    ASSERT_EQ(port.reads.size(), 1u);
    EXPECT_EQ(port.reads[0].first, 0x102Cu);
    EXPECT_EQ(dump.Buffer()[44], static_cast<uint8_t>(0x102C * 7));
    EXPECT_EQ(dump.Buffer()[43], 0x2B);  // the old bytes stay
}

// From 0xFFFFFF80 only 0x80 bytes remain below 2^32. The sums are widened to 64 bits so the bound
// check itself cannot wrap.
TEST(MemoryDumpReadMore, DownStopsAtTheTopOfTheAddressSpace) {
    FakePort port;
    TargetAccess target(&port);
    MemoryDump dump;
    dump.SetData(Counting(0xFFFFFF00, 0x80, 0xFFFFFF7F, 0x400001));
    EXPECT_EQ(dump.ReadDown(&target), 0x80u);
    EXPECT_EQ(dump.ReadDown(&target), 0u);
    for (const auto& [address, size] : port.reads)
        EXPECT_LE(static_cast<uint64_t>(address) + size, 0x100000000ull);
    EXPECT_EQ(dump.Lines().back().address, 0xFFFFFFF0u);
}

// The port sees no read at all. Index 1 now stands for address 1, where a port read would have
// given 7, yet it holds 0.
TEST(MemoryDumpReadMore, LiveReadsAvoidGuardedAddresses) {
    FakePort port;
    TargetAccess target(&port);
    MemoryDump dump;
    dump.SetData(Counting(0x400, 16, 0x40F, 0x400001));
    dump.ReadUp(&target);
    EXPECT_TRUE(port.reads.empty());  // address 0 is never read
    EXPECT_EQ(dump.Buffer()[1], 0);
}

}  // namespace
}  // namespace kvo
