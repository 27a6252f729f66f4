#pragma once
// Event records: the two raw formats the kernel writes into its event buffer
// and the fixed-size decoded EventRecord every other part of the viewer uses.

#include <cstddef>
#include <cstdint>
#include <span>

namespace kvo {

class Notifier;

// Record kinds (the kind number the old format stores).
enum EventKind : uint16_t {
    kEventEmpty = 0,  // empty slot / end of data
    kEventTaskSwitch = 1,
    kEventRetired = 2,  // no longer produced
    kEventTaskAutostop = 3,
    kEventSsrEntry = 4,
    kEventSsrExit = 5,
    kEventLsrEnter = 6,
    kEventLsrExit = 7,
    kEventIsrEnter = 8,
    kEventIsrExit = 9,
    kEventLsrInvoke = 10,
    kEventError = 11,
    kEventErrorWithOffset = 12,
    kEventUserEvent = 13,
    kEventUserPrint = 14,
    kEventLsrSsrEntry = 15,  // old format only
    kEventLsrSsrExit = 16,   // old format only
    kEventPortalEntry = 17,
    kEventPortalExit = 18,
};

// Value of the parameters a record does not fill.
inline constexpr uint32_t kUnusedParameter = 0xcdcdcdcd;

// Size of one record of the fixed format used before kernel 0x410.
inline constexpr std::size_t kOldRecordSize = 24;

// Top half of every header word of the newer format.
inline constexpr uint32_t kRecordHeaderMark = 0x5555;

// One decoded event.
struct EventRecord {
    uint16_t type = 0;    // kind number
    uint16_t ssrId = 0;   // service id (calls from the record; returns by pairing)
    uint32_t length = 0;  // raw record length in words (newer format only)
    uint32_t stamp = 0;   // raw time stamp, later ticks since capture start
    double time = 0.0;    // seconds
    uint32_t handle = 0;  // task or subject of the event
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    uint32_t p3 = 0;
    uint32_t p4 = 0;
    uint32_t p5 = 0;
    uint32_t p6 = 0;
    uint32_t p7 = 0;  // sixth user value of a user event

    bool operator==(const EventRecord&) const = default;
};

// Result of a header check: length 0 means the word is not a record start.
struct RecordHeader {
    uint32_t length = 0;  // record length in words, header included
    uint16_t kind = 0;    // kind number of the record
};

// Checks one word of the newer format. The first header claiming more than
// 11 words shows the version mismatch warning through `notifier` (when given),
// once per program run.
RecordHeader CheckRecordHeader(uint32_t word, Notifier* notifier = nullptr);

// Re-arms the one-time version mismatch warning (for tests).
void ArmVersionMismatchWarning();

// Fills `out` from a checked record of the newer format: `words` holds the
// record, header first (words past its end read as 0). `errorCodeCount` is
// added to the error number of an error with offset. Returns false for a kind
// that is not placed (0, 2, 15, 16).
bool StoreRecord(std::span<const uint32_t> words,
                 uint16_t kind,
                 EventRecord& out,
                 uint32_t errorCodeCount);

// The same into records[index]; false also when index is outside records.
bool StoreRecord(std::span<const uint32_t> words,
                 uint16_t kind,
                 std::span<EventRecord> records,
                 std::size_t index,
                 uint32_t errorCodeCount);

// Fills `out` from one 24-byte record of the old format (a shorter span reads
// as zero-padded). Every kind is copied as stored, empty slots included.
void StoreRecord(std::span<const uint8_t> oldRecord, EventRecord& out);

}  // namespace kvo
