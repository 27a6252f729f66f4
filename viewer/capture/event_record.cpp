/*
 * Decodes single event records from the kernel's two raw formats into EventRecord. For the newer
 * word format, CheckRecordHeader checks a header word against a per-code table of kind and allowed
 * length. StoreRecord then places the record's words into the stamp, handle and parameter fields
 * according to the kind. The old fixed 24-byte format is copied field by field. A process-wide
 * flag lets the version mismatch warning fire at most once across all captures.
 */
#include "viewer/capture/event_record.h"

#include <algorithm>
#include <atomic>

#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {

namespace {

// The mismatch warning is shown once per program run, whichever capture
// triggers it.
std::atomic<bool> g_mismatchWarningArmed{true};

constexpr uint32_t kLongestExpectedRecord = 11;

// For each raw code, the kind it decodes to and the inclusive range of header lengths it accepts;
// codes 9 and 10 both give a task switch.
struct RawCodeRule {
    uint16_t kind;  // 0: not a record
    uint8_t minLength;
    uint8_t maxLength;
};

// Indexed by raw code 0..19.
constexpr RawCodeRule kRawCodes[] = {
    {0, 0, 0},                      // 0
    {kEventError, 5, 5},            // 1
    {kEventLsrInvoke, 6, 6},        // 2
    {kEventIsrEnter, 4, 4},         // 3
    {kEventIsrExit, 3, 3},          // 4
    {kEventLsrEnter, 4, 4},         // 5
    {kEventLsrExit, 3, 3},          // 6
    {kEventSsrEntry, 4, 15},        // 7
    {kEventSsrExit, 5, 5},          // 8
    {kEventTaskSwitch, 4, 4},       // 9
    {kEventTaskSwitch, 4, 4},       // 10
    {kEventTaskAutostop, 3, 3},     // 11
    {kEventErrorWithOffset, 5, 5},  // 12
    {0, 0, 0},                      // 13
    {0, 0, 0},                      // 14
    {0, 0, 0},                      // 15
    {kEventUserEvent, 4, 15},       // 16
    {kEventUserPrint, 5, 5},        // 17
    {kEventPortalEntry, 4, 15},     // 18
    {kEventPortalExit, 5, 5},       // 19
};

constexpr std::size_t kRawCodeCount = sizeof kRawCodes / sizeof kRawCodes[0];

}  // namespace

RecordHeader CheckRecordHeader(uint32_t word, Notifier* notifier) {
    // Example: 0x55550904 splits into mark 0x5555, code 9 and length 4, which code 9's rule
    // accepts as a 4-word task switch; with length 5 it would be rejected.
    if ((word >> 16) != kRecordHeaderMark)
        return {};
    const uint32_t code = (word >> 8) & 0xFF;
    const uint32_t length = word & 0xFF;
    // The relaxed load only skips the exchange once the flag is disarmed. The exchange lets
    // exactly one caller see true, and it disarms the flag even when notifier is null and nothing
    // is shown.
    if (length > kLongestExpectedRecord && g_mismatchWarningArmed.load(std::memory_order_relaxed)) {
        if (g_mismatchWarningArmed.exchange(false) && notifier) {
            notifier->Show(
                "Version Mismatch: Tracelens.dll sent more event parameteres than RUD was "
                "expecting");
        }
    }
    // The warning comes before validation, so a header rejected below can still use it up.
    if (code >= kRawCodeCount)
        return {};
    const RawCodeRule& rule = kRawCodes[code];
    if (rule.kind == 0 || length < rule.minLength || length > rule.maxLength)
        return {};
    return {length, rule.kind};
}

void ArmVersionMismatchWarning() {
    g_mismatchWarningArmed.store(true);
}

bool StoreRecord(std::span<const uint32_t> words,
                 uint16_t kind,
                 EventRecord& out,
                 uint32_t errorCodeCount) {
    auto w = [&words](std::size_t i) -> uint32_t { return i < words.size() ? words[i] : 0; };
    const uint32_t length = w(0) & 0xFF;

    EventRecord r;
    r.type = kind;
    r.length = length;
    // Parameters a kind does not fill keep kUnusedParameter; p7 stays 0 except for user events.
    r.p1 = r.p2 = r.p3 = r.p4 = r.p5 = r.p6 = kUnusedParameter;

    switch (kind) {
        case kEventTaskSwitch:
            r.stamp = w(1);
            r.handle = w(2);
            r.p1 = w(3);
            break;
        case kEventTaskAutostop:
            r.stamp = w(1);
            r.handle = w(2);
            break;
        case kEventSsrEntry:
        case kEventPortalEntry: {
            r.handle = w(1);
            r.ssrId = static_cast<uint16_t>(w(2) & 0xFFFF);
            uint32_t* params[] = {&r.p1, &r.p2, &r.p3, &r.p4, &r.p5, &r.p6};
            // Parameter i is present when the length reaches 5 + i: a 7-word record gives p1..p3
            // from words 3..5 and takes its stamp from word 6.
            for (uint32_t i = 0; i < 6 && length >= 5 + i; ++i)
                *params[i] = w(3 + i);
            // The stamp closes the record: for a record with more parameters
            // than are kept it is still the last word, not the seventh parameter.
            r.stamp = w(length >= 4 ? length - 1 : 3);
            break;
        }
        case kEventSsrExit:
        case kEventPortalExit:
            r.stamp = w(1);
            r.handle = w(2);
            // Exit records store their two values in the opposite order to the fields: word 4 goes
            // to p1 and word 3 to p2.
            r.p1 = w(4);
            r.p2 = w(3);
            break;
        case kEventLsrEnter:
        case kEventIsrEnter:
            r.stamp = w(3);
            r.handle = w(1);
            r.p1 = w(2);
            break;
        case kEventLsrExit:
        case kEventIsrExit:
            r.stamp = w(1);
            r.p1 = w(2);
            break;
        case kEventLsrInvoke:
            r.stamp = w(1);
            r.handle = w(2);
            r.p1 = w(3);
            r.p2 = w(4);
            r.p3 = w(5);
            break;
        case kEventError:
        case kEventErrorWithOffset:
            r.stamp = w(1);
            r.handle = w(4);
            r.p1 = w(3);
            r.p2 = w(2);
            // Example: word 3 holding 3 with errorCodeCount 100 gives p1 = 103.
            if (kind == kEventErrorWithOffset)
                r.p1 += errorCodeCount;
            break;
        case kEventUserEvent: {
            r.stamp = w(1);
            r.handle = w(2);
            r.p1 = w(3);
            uint32_t* values[] = {&r.p2, &r.p3, &r.p4, &r.p5, &r.p6, &r.p7};
            // User values start one word later than service parameters: a 6-word user event gives
            // p2 and p3 from words 4 and 5.
            for (uint32_t i = 0; i < 6 && length >= 5 + i; ++i)
                *values[i] = w(4 + i);
            break;
        }
        case kEventUserPrint:
            r.stamp = w(1);
            r.handle = w(2);
            r.p2 = w(4);
            r.p3 = w(3);
            break;
        default:
            // Kinds 0, 2, 15, 16 and unknown numbers land here before out is written, so a failed
            // call leaves it unchanged.
            return false;
    }
    out = r;
    return true;
}

bool StoreRecord(std::span<const uint32_t> words,
                 uint16_t kind,
                 std::span<EventRecord> records,
                 std::size_t index,
                 uint32_t errorCodeCount) {
    if (index >= records.size())
        return false;
    return StoreRecord(words, kind, records[index], errorCodeCount);
}

void StoreRecord(std::span<const uint8_t> oldRecord, EventRecord& out) {
    EventRecord r;
    // Old layout, little-endian: kind at byte 0, service id at 2, stamp at 4, handle at 8, and
    // p1..p3 at 12, 16 and 20; length and p7 stay 0.
    r.type = ReadLe16At(oldRecord, 0);
    r.ssrId = ReadLe16At(oldRecord, 2);
    r.stamp = ReadLe32At(oldRecord, 4);
    r.handle = ReadLe32At(oldRecord, 8);
    r.p1 = ReadLe32At(oldRecord, 12);
    r.p2 = ReadLe32At(oldRecord, 16);
    r.p3 = ReadLe32At(oldRecord, 20);
    r.p4 = r.p5 = r.p6 = kUnusedParameter;
    out = r;
}

}  // namespace kvo
