/*
 * Tests how a raw header word is checked and how a record's words are placed into an EventRecord.
 * Header() packs 0x5555 in the top half, a code in bits 8 to 15 and a length in the low byte;
 * CheckRecordHeader maps each accepted code to a kind, or returns length 0. StoreRecord then
 * places the words by that kind, with an index overload and an overload for fixed 24-byte slots.
 * ArmVersionMismatchWarning resets the once-per-run warning, so each test that counts messages
 * starts with the warning ready to fire.
 */
#include "viewer/capture/event_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/platform/notifier.h"

namespace kvo {
namespace {

constexpr uint32_t Header(uint32_t code, uint32_t length) {
    // Header(10, 4) gives 0x55550A04, the word accepted at 428; a code above 0xFF would spill into
    // the 0x5555 half.
    return 0x55550000u | (code << 8) | length;
}

TEST(CheckRecordHeaderTest, AcceptsEachCodeOnlyWithItsLength) {
    struct Case {
        uint32_t code;
        uint32_t minLength;
        uint32_t maxLength;
        uint16_t kind;
    };
    // Codes 7, 16 and 18 accept lengths 4 to 15; every other listed code accepts only one length.
    const Case cases[] = {
        {1, 5, 5, 11},   {2, 6, 6, 10},  {3, 4, 4, 8},    {4, 3, 3, 9},
        {5, 4, 4, 6},    {6, 3, 3, 7},   {7, 4, 15, 4},   {8, 5, 5, 5},
        {9, 4, 4, 1},    {10, 4, 4, 1},  {11, 3, 3, 3},   {12, 5, 5, 12},
        {16, 4, 15, 13}, {17, 5, 5, 14}, {18, 4, 15, 17}, {19, 5, 5, 18},
    };
    ArmVersionMismatchWarning();
    RecordingNotifier notifier;
    for (const Case& c : cases) {
        // Every length that fits the low byte is tried, so a value outside the range must come
        // back as length 0.
        for (uint32_t length = 0; length < 256; ++length) {
            const RecordHeader h = CheckRecordHeader(Header(c.code, length), &notifier);
            if (length >= c.minLength && length <= c.maxLength) {
                EXPECT_EQ(h.length, length) << c.code << "/" << length;
                EXPECT_EQ(h.kind, c.kind) << c.code;
            } else {
                EXPECT_EQ(h.length, 0u) << c.code << "/" << length;
            }
        }
    }
}

TEST(CheckRecordHeaderTest, RejectsUnlistedCodesAndForeignWords) {
    for (uint32_t code : {0u, 13u, 14u, 15u, 20u, 0x80u, 0xFFu}) {
        for (uint32_t length = 0; length < 16; ++length) {
            EXPECT_EQ(CheckRecordHeader(Header(code, length)).length, 0u) << code;
        }
    }
    // Code 10 accepts only length 4; a wrong top half (0x5554) and a bare length with no 0x5555
    // prefix are both rejected.
    EXPECT_EQ(CheckRecordHeader(0x55550A04).length, 4u);
    EXPECT_EQ(CheckRecordHeader(0x55550A05).length, 0u);
    EXPECT_EQ(CheckRecordHeader(0x55540A04).length, 0u);
    EXPECT_EQ(CheckRecordHeader(0x04).length, 0u);
}

TEST(CheckRecordHeaderTest, LongHeaderWarnsOncePerRun) {
    ArmVersionMismatchWarning();
    RecordingNotifier notifier;
    // Length 11 raises no warning; the first length 12 warns, while the repeat and the code-13
    // header add nothing.
    EXPECT_EQ(CheckRecordHeader(Header(7, 11), &notifier).length, 11u);
    EXPECT_TRUE(notifier.messages.empty());
    EXPECT_EQ(CheckRecordHeader(Header(7, 12), &notifier).length, 12u);
    EXPECT_EQ(CheckRecordHeader(Header(7, 12), &notifier).length, 12u);
    EXPECT_EQ(CheckRecordHeader(Header(13, 40), &notifier).length, 0u);
    ASSERT_EQ(notifier.messages.size(), 1u);
    EXPECT_EQ(notifier.messages[0],
              "Version Mismatch: Tracelens.dll sent more event parameteres than RUD was "
              "expecting");
}

TEST(CheckRecordHeaderTest, WarningFiresEvenForAnUnlistedCode) {
    ArmVersionMismatchWarning();
    RecordingNotifier notifier;
    // The warning fires even though this code is rejected with length 0.
    EXPECT_EQ(CheckRecordHeader(Header(13, 12), &notifier).length, 0u);
    EXPECT_EQ(notifier.messages.size(), 1u);
}

// The header picks the kind, and the kind decides where each word goes; errorCodes is passed
// through unchanged.
EventRecord Store(std::vector<uint32_t> words, uint32_t errorCodes = 0) {
    const RecordHeader h = CheckRecordHeader(words[0]);
    EventRecord r;
    EXPECT_NE(h.length, 0u);
    EXPECT_TRUE(StoreRecord(words, h.kind, r, errorCodes));
    return r;
}

constexpr uint32_t U = kUnusedParameter;

TEST(StoreRecordTest, PlacesFixedRecords) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        EventRecord expected;
    };
    // Expected records are in aggregate field order; the stamp word's place differs by code, and
    // for SSR and portal exits the two last words land in swapped order.
    const Case cases[] = {
        {"task switch",
         {Header(9, 4), 100, 0x20, 0x18},
         {1, 0, 4, 100, 0, 0x20, 0x18, U, U, U, U, U, 0}},
        {"autostop", {Header(11, 3), 101, 0x21}, {3, 0, 3, 101, 0, 0x21, U, U, U, U, U, U, 0}},
        {"ssr exit", {Header(8, 5), 102, 0x22, 7, 8}, {5, 0, 5, 102, 0, 0x22, 8, 7, U, U, U, U, 0}},
        {"portal exit",
         {Header(19, 5), 102, 0x22, 7, 8},
         {18, 0, 5, 102, 0, 0x22, 8, 7, U, U, U, U, 0}},
        {"lsr enter",
         {Header(5, 4), 0x23, 0x40, 103},
         {6, 0, 4, 103, 0, 0x23, 0x40, U, U, U, U, U, 0}},
        {"isr enter",
         {Header(3, 4), 0x23, 0x41, 104},
         {8, 0, 4, 104, 0, 0x23, 0x41, U, U, U, U, U, 0}},
        {"lsr exit", {Header(6, 3), 105, 0x40}, {7, 0, 3, 105, 0, 0, 0x40, U, U, U, U, U, 0}},
        {"isr exit", {Header(4, 3), 106, 0x41}, {9, 0, 3, 106, 0, 0, 0x41, U, U, U, U, U, 0}},
        {"invoke",
         {Header(2, 6), 107, 0x24, 0x50, 0x40, 9},
         {10, 0, 6, 107, 0, 0x24, 0x50, 0x40, 9, U, U, U, 0}},
        {"error", {Header(1, 5), 108, 77, 5, 0x25}, {11, 0, 5, 108, 0, 0x25, 5, 77, U, U, U, U, 0}},
        {"user print",
         {Header(17, 5), 109, 0x26, 0xC0DE, 64},
         {14, 0, 5, 109, 0, 0x26, U, 64, 0xC0DE, U, U, U, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Store(c.words), c.expected) << c.name;
    }
}

TEST(StoreRecordTest, ErrorWithOffsetAddsErrorCodeCount) {
    // For code 12 the error number is offset by the count given: 5 + 100 = 105; code 1 keeps 5.
    const EventRecord r = Store({Header(12, 5), 1, 0, 5, 0x30}, 100);
    EXPECT_EQ(r.type, 12);
    EXPECT_EQ(r.p1, 105u);
    EXPECT_EQ(Store({Header(1, 5), 1, 0, 5, 0x30}, 100).p1, 5u);
}

TEST(StoreRecordTest, ServiceCallTakesParametersThenStamp) {
    // The word after the handle carries the SSR id in its low 16 bits (0xABCD), and the last word
    // is always the stamp.
    EventRecord r = Store({Header(7, 4), 0x31, 0x1234ABCD, 500});
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.handle, 0x31u);
    EXPECT_EQ(r.ssrId, 0xABCD);
    EXPECT_EQ(r.stamp, 500u);
    EXPECT_EQ(r.p1, U);
    EXPECT_EQ(r.p6, U);

    // Length 10 holds six parameters (11 to 16) before the stamp; p7 stays zero.
    r = Store({Header(7, 10), 0x31, 3, 11, 12, 13, 14, 15, 16, 600});
    EXPECT_EQ(r.stamp, 600u);
    EXPECT_EQ(r.p1, 11u);
    EXPECT_EQ(r.p6, 16u);
    EXPECT_EQ(r.p7, 0u);

    // Code 18 gives kind 17; only two parameters fit in length 6, so p3 stays unused.
    r = Store({Header(18, 6), 0x31, 3, 11, 12, 700});
    EXPECT_EQ(r.type, 17);
    EXPECT_EQ(r.p2, 12u);
    EXPECT_EQ(r.p3, U);
    EXPECT_EQ(r.stamp, 700u);

    // Longer than kept: six parameters, the stamp is still the closing word.
    r = Store({Header(7, 11), 0x31, 3, 11, 12, 13, 14, 15, 16, 17, 800});
    EXPECT_EQ(r.p6, 16u);
    EXPECT_EQ(r.stamp, 800u);
}

TEST(StoreRecordTest, UserEventValuesFollowLength) {
    // A user event puts the stamp first; extra words fill p2 to p7, and a longer record still
    // stops at p7 = 6.
    EventRecord r = Store({Header(16, 4), 900, 0x32, 0x77});
    EXPECT_EQ(r.type, 13);
    EXPECT_EQ(r.stamp, 900u);
    EXPECT_EQ(r.handle, 0x32u);
    EXPECT_EQ(r.p1, 0x77u);
    EXPECT_EQ(r.p2, U);
    EXPECT_EQ(r.p7, 0u);

    r = Store({Header(16, 10), 900, 0x32, 0x77, 1, 2, 3, 4, 5, 6});
    EXPECT_EQ(r.p2, 1u);
    EXPECT_EQ(r.p6, 5u);
    EXPECT_EQ(r.p7, 6u);

    r = Store({Header(16, 11), 900, 0x32, 0x77, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(r.p7, 6u);
}

TEST(StoreRecordTest, RefusesKindsItDoesNotPlaceAndBadIndexes) {
    const uint32_t words[] = {Header(9, 4), 1, 2, 3};
    EventRecord r;
    r.p1 = 42;
    // Kinds it does not place are refused, and the record is left unchanged (p1 stays 42).
    for (uint16_t kind : {0, 2, 15, 16, 19, 200}) {
        EXPECT_FALSE(StoreRecord(words, kind, r, 0)) << kind;
        EXPECT_EQ(r.p1, 42u);
    }
    std::vector<EventRecord> records(2);
    // Index 1 lies inside the two-record vector; index 2 is past the end and is refused.
    EXPECT_TRUE(StoreRecord(words, 1, records, 1, 0));
    EXPECT_EQ(records[1].handle, 2u);
    EXPECT_FALSE(StoreRecord(words, 1, records, 2, 0));
}

TEST(StoreRecordTest, ShortWordSpanReadsZeros) {
    // The length claims 10 words but only two are given; every missing word reads as zero.
    const uint32_t words[] = {Header(7, 10), 5};
    EventRecord r;
    ASSERT_TRUE(StoreRecord(words, 4, r, 0));
    EXPECT_EQ(r.handle, 5u);
    EXPECT_EQ(r.p1, 0u);
    EXPECT_EQ(r.stamp, 0u);
}

TEST(StoreRecordTest, OldFormatCopiesFieldsAsStored) {
    const uint8_t raw[24] = {4, 0, 0x34, 0x12, 1, 0, 0, 0, 2, 0, 0, 0,
                             3, 0, 0,    0,    4, 0, 0, 0, 5, 0, 0, 0x80};
    EventRecord r;
    // A full 24-byte slot is copied field by field as stored, with no header check.
    StoreRecord(std::span<const uint8_t>(raw), r);
    EXPECT_EQ(r, (EventRecord{4, 0x1234, 0, 1, 0, 2, 3, 4, 0x80000005, U, U, U, 0}));
    const uint8_t empty[24] = {};
    StoreRecord(std::span<const uint8_t>(empty), r);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.p3, 0u);
    // A six-byte slot still gives the type, but the stamp reads zero.
    StoreRecord(std::span<const uint8_t>(raw, 6), r);  // truncated slot
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.stamp, 0u);
}

}  // namespace
}  // namespace kvo
