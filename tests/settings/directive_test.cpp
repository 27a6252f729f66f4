/*
 * Tests the directive layer of the settings reader. A directive binds a key to one typed variable:
 * ParseDirectiveValue stores text into that variable, and FormatDirectiveValue renders the
 * variable back as the text written after the key. Variables holds one field of every kind, all
 * starting at 7, so a parameterised suite can build any directive type, parse a string and compare
 * the re-formatted output to show truncation, saturation and no-change behaviour. Further tests
 * cover directives whose type no longer fits their variable, text formatted up to its line end,
 * and how far ScanUnsigned and ScanSigned scan and where they clamp.
 */
#include "viewer/settings/directive.h"
#include "viewer/settings/scan_number.h"

#include <gtest/gtest.h>

#include <string>

namespace kvo {
namespace {

// One variable of every kind, so a directive of any type can be made.
struct Variables {
    int8_t i8 = 7;
    uint8_t flag = 0;
    int16_t i16 = 7;
    int32_t i32 = 7;
    uint16_t u16 = 7;
    uint32_t u32 = 7;
    float f = 7;
    double d = 7;
    char c = '7';
    std::string text = "7";

    // Builds a directive bound to the field of the matching kind. Any type not listed, kValueText
    // included, falls through to the text directive, which takes bufSize as its buffer limit.
    // kValueLong and kValueInt both bind i32.
    Directive Make(int type, int16_t bufSize = 16) {
        switch (type) {
            case kValueInt8:
                return Directive::Int8("k", i8);
            case kValueFlag:
                return Directive::Flag("k", flag);
            case kValueInt16:
                return Directive::Int16("k", i16);
            case kValueLong:
                return Directive::Long("k", i32);
            case kValueInt:
                return Directive::Int("k", i32);
            case kValueOctal16:
                return Directive::Octal16("k", u16);
            case kValueOctal32:
                return Directive::Octal32("k", u32);
            case kValueHex16:
                return Directive::Hex16("k", u16);
            case kValueHex32:
                return Directive::Hex32("k", u32);
            case kValueFloat:
                return Directive::Float("k", f);
            case kValueDouble:
                return Directive::Double("k", d);
            case kValueChar:
                return Directive::Char("k", c);
            default:
                return Directive::Text("k", text, bufSize);
        }
    }
};

struct ParseCase {
    int type;
    const char* value;
    const char* written;  // what the writer then puts after "k = "
};

class ValueTypes : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ValueTypes, ParseThenFormat) {
    const ParseCase& c = GetParam();
    Variables v;
    // A buffer size of 4 only reaches the text directive, since Make passes bufSize to no other
    // factory.
    const Directive d = v.Make(c.type, 4);
    ASSERT_TRUE(DirectiveIsWellFormed(d));
    ParseDirectiveValue(d, c.value);
    EXPECT_EQ(FormatDirectiveValue(d).value_or("<none>"), c.written)
        << "type " << c.type << " value '" << c.value << "'";
}

// Worked values: 70000 in 16 bits is 70000 - 65536 = 4464, and 300 in 8 bits is 300 - 256. -1 as
// Hex32 is written as ffffffff. 1e50 overflows float to inf, 1e-400 underflows double to 0, and
// -1e400 gives -inf. Doubles come back with six significant digits, so 3.14159265 is written as
// 3.14159. Octal16 "89" has no octal digit, so the 7 stays.
INSTANTIATE_TEST_SUITE_P(
    AllTypes,
    ValueTypes,
    ::testing::Values(ParseCase{kValueInt8, "300", "44\n"},  // low 8 bits kept
                      ParseCase{kValueInt8, "-1", "-1\n"},
                      ParseCase{kValueFlag, "No", "No\n"},
                      ParseCase{kValueFlag, "FALSE", "No\n"},
                      ParseCase{kValueFlag, "no", "Yes\n"},  // only the exact texts are false
                      ParseCase{kValueFlag, "false", "Yes\n"},
                      ParseCase{kValueFlag, "0", "Yes\n"},
                      ParseCase{kValueInt16, "70000", "4464\n"},
                      ParseCase{kValueInt16, "-5", "-5\n"},
                      ParseCase{kValueLong, "2147483647", "2147483647\n"},
                      ParseCase{kValueLong, "99999999999999999999999", "-1\n"},  // saturated
                      ParseCase{kValueInt, "123abc", "123\n"},
                      ParseCase{kValueInt, "+42", "42\n"},
                      ParseCase{kValueInt, "abc", "7\n"},  // nothing parsed: unchanged
                      ParseCase{kValueOctal16, "777", "777\n"},
                      ParseCase{kValueOctal16, "89", "7\n"},
                      ParseCase{kValueOctal32, "17777777777", "17777777777\n"},
                      ParseCase{kValueHex16, "0xBEEF", "beef\n"},
                      ParseCase{kValueHex32, "DEADBEEF", "deadbeef\n"},
                      ParseCase{kValueHex32, "-1", "ffffffff\n"},
                      ParseCase{kValueFloat, "1.5", "1.5\n"},
                      ParseCase{kValueFloat, "1e50", "inf\n"},
                      ParseCase{kValueDouble, "3.14159265", "3.14159\n"},
                      ParseCase{kValueDouble, "1e-400", "0\n"},
                      ParseCase{kValueDouble, "-1e400", "-inf\n"},
                      ParseCase{kValueDouble, "2.5e-7", "2.5e-07\n"},
                      ParseCase{kValueChar, "xyz", "x\n"},
                      ParseCase{kValueText, "abcdef", "abc\n"},  // buffer 4: 3 characters
                      ParseCase{kValueText, "", "\n"}));

TEST(Directive, MalformedEntriesAreRecognised) {
    Variables v;
    Directive wrongKind = Directive::Int("k", v.i32);
    wrongKind.type = kValueHex16;  // would store 16 bits into a 32-bit variable
    EXPECT_FALSE(DirectiveIsWellFormed(wrongKind));
    Directive outOfRange = Directive::Int("k", v.i32);
    // Type 14 is rejected in every path: it is not well formed, it formats to nothing, and parsing
    // "5" into it leaves i32 at 7.
    outOfRange.type = 14;
    EXPECT_FALSE(DirectiveIsWellFormed(outOfRange));
    EXPECT_FALSE(FormatDirectiveValue(outOfRange).has_value());
    ParseDirectiveValue(outOfRange, "5");
    EXPECT_EQ(v.i32, 7);
    // A directive built directly, with its third member left empty and its fourth zero, is not
    // well formed either.
    EXPECT_FALSE(DirectiveIsWellFormed(Directive{"k", kValueInt, {}, 0, false}));
}

TEST(Directive, TextIsWrittenUpToItsLineEnd) {
    std::string text = "first\nsecond = 1";
    // The directive reads `text` when formatting, so the later assignment shows in the next call.
    // Output stops at the first newline, and a 64-byte buffer keeps at most 63 characters.
    const Directive d = Directive::Text("k", text, 64);
    EXPECT_EQ(FormatDirectiveValue(d).value(), "first\n");
    text = std::string(100, 'a');
    EXPECT_EQ(FormatDirectiveValue(d).value(), std::string(63, 'a') + "\n");
}

TEST(ScanNumber, StopsAtTheFirstNonDigitAndReportsTheLength) {
    // Leading spaces and the 0x prefix count in the length: two spaces, "0x" and "1f" give 6, and
    // scanning stops at 'z'.
    const auto hex = ScanUnsigned("  0x1fz", 16);
    ASSERT_TRUE(hex);
    EXPECT_EQ(hex->value, 0x1fu);
    EXPECT_EQ(hex->length, 6u);
    const auto lone0x = ScanUnsigned("0xg", 16);  // "0" then a letter
    ASSERT_TRUE(lone0x);
    EXPECT_EQ(lone0x->value, 0u);
    EXPECT_EQ(lone0x->length, 1u);
    // A lone sign and empty input both yield no value at all.
    EXPECT_FALSE(ScanSigned("-").has_value());
    EXPECT_FALSE(ScanSigned("").has_value());
    // Overlong digit runs clamp to the int64 limits instead of wrapping.
    EXPECT_EQ(ScanSigned(std::string(5000, '9'))->value, INT64_MAX);
    EXPECT_EQ(ScanSigned("-" + std::string(5000, '9'))->value, INT64_MIN);
}

}  // namespace
}  // namespace kvo
