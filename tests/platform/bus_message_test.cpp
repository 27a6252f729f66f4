/*
 * Checks that MessageRegistry gives names stable numbers in a reserved range, refuses bad names
 * and stops when the range is full. It also checks that FormatBusMessage and ParseBusMessage turn
 * a BusMessage (a number and two values) into one space-separated text line and back. Registered
 * numbers are written as their name and other numbers as '#' plus the decimal. Parsing rejects
 * every spacing, sign, range or name variant the formatter would never produce.
 */
#include "viewer/platform/bus_message.h"
#include "viewer/platform/message_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace kvo {
namespace {

const char kRefresh[] = "UWM_REFRESH-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";

// Registering the same name twice must give the same number, and a different name a different one;
// numbers nobody registered, such as 1034 or 0xFFFF, have no name.
TEST(MessageRegistry, NamesGetStableNumbersInTheRegisteredRange) {
    MessageRegistry registry;
    const uint32_t refresh = registry.Register(kRefresh);
    EXPECT_GE(refresh, kFirstRegisteredMessage);
    EXPECT_EQ(registry.Register(kRefresh), refresh);
    EXPECT_NE(registry.Register("UWM_SHUTDOWN-{4E7F6EC1-6ADC-11d3-BC36-006067709675}"), refresh);
    EXPECT_EQ(registry.NameOf(refresh), std::optional<std::string>(kRefresh));
    EXPECT_EQ(registry.Find(kRefresh), std::optional<uint32_t>(refresh));
    EXPECT_EQ(registry.Find("never"), std::nullopt);
    EXPECT_EQ(registry.NameOf(1034), std::nullopt);
    EXPECT_EQ(registry.NameOf(0xFFFF), std::nullopt);
}

TEST(MessageRegistry, RefusesInvalidNamesAndStopsWhenFull) {
    MessageRegistry registry;
    // Empty names, names starting with '#', names with a space or tab, and 256-character names are
    // all refused with 0; 255 characters is still accepted.
    for (const std::string& bad : {std::string(), std::string("#1034"), std::string("two words"),
                                   std::string("tab\there"), std::string(256, 'x')}) {
        EXPECT_EQ(registry.Register(bad), 0u) << bad;
    }
    EXPECT_NE(registry.Register(std::string(255, 'x')), 0u);
    uint32_t last = 0;
    // The 255-character name plus these 0x3FFF names make 0x4000 registrations; the last must take
    // kLastRegisteredMessage, the next new name gets 0, and names already registered keep
    // resolving.
    for (uint32_t i = 1; i < 0x4000; ++i)
        last = registry.Register("m" + std::to_string(i));
    EXPECT_EQ(last, kLastRegisteredMessage);
    EXPECT_EQ(registry.Register("one-too-many"), 0u);
    EXPECT_NE(registry.Register("m5"), 0u);  // known names still resolve
}

TEST(BusMessage, FormatsRegisteredNamesAndPlainNumbers) {
    MessageRegistry registry;
    const uint32_t refresh = registry.Register(kRefresh);
    // A registered number is written by its name, an unnamed one as '#' and its decimal; the third
    // field is signed, so -119 keeps its minus. 0xC777 lies in the registered range but was never
    // registered, so there is nothing to write.
    EXPECT_EQ(FormatBusMessage({refresh, 1, 0}, registry),
              std::optional<std::string>(std::string(kRefresh) + " 1 0"));
    EXPECT_EQ(FormatBusMessage({1034, 0, 0}, registry), std::optional<std::string>("#1034 0 0"));
    EXPECT_EQ(FormatBusMessage({1, 18446744073709551615u, -119}, registry),
              std::optional<std::string>("#1 18446744073709551615 -119"));
    EXPECT_EQ(FormatBusMessage({0xC777, 0, 0}, registry), std::nullopt);
}

TEST(BusMessage, ParsesWhatItFormats) {
    MessageRegistry registry;
    const uint32_t refresh = registry.Register(kRefresh);
    // UINT64_MAX and INT64_MIN check that both value fields survive the round trip at full width.
    for (const BusMessage& m : {BusMessage{refresh, 5, 119}, BusMessage{1034, 0, 0},
                                BusMessage{0xBFFF, UINT64_MAX, INT64_MIN}}) {
        const std::optional<std::string> text = FormatBusMessage(m, registry);
        ASSERT_TRUE(text);
        EXPECT_EQ(ParseBusMessage(*text, registry), std::optional<BusMessage>(m)) << *text;
    }
}

TEST(BusMessage, RejectsMalformedDatagrams) {
    MessageRegistry registry;
    registry.Register(kRefresh);
    const std::string name(kRefresh);
    // Each case differs from a valid datagram in one thing: field count, doubled, leading or
    // trailing whitespace, a sign on the unsigned field or a bare sign, hex, a value one past its
    // type's range, a plain number inside the registered range, an unknown or extended name, an
    // overlong tail, or an embedded NUL kept by the explicit length 10.
    const std::string cases[] = {
        "",
        "#1034",
        "#1034 0",
        "#1034 0 0 0",
        "#1034  0 0",
        "#1034 0 0 ",
        " #1034 0 0",
        "#1034 0 0\n",
        "#1034 -1 0",
        "#1034 +1 0",
        "#1034 0 +1",
        "#1034 0 -",
        "#1034 0x10 0",
        "#1034 18446744073709551616 0",
        "#1034 0 9223372036854775808",
        "# 0 0",
        "#-1 0 0",
        "#49152 0 0",  // the registered range is not plain
        "#99999999999 0 0",
        "UWM_UNKNOWN 0 0",  // a name this process never registered
        name + "x 1 0",
        name + " 1 0" + std::string(400, '0'),
        std::string("#1034 0\0 0", 10),
    };
    for (const std::string& datagram : cases) {
        EXPECT_EQ(ParseBusMessage(datagram, registry), std::nullopt) << datagram;
    }
    // The same name with well-formed fields parses, so the rejections above do not come from the
    // registry.
    EXPECT_TRUE(ParseBusMessage(name + " 1 0", registry));
}

}  // namespace
}  // namespace kvo
