#pragma once
// Finds the event records in a raw event buffer, for both raw formats, and
// appends them in buffer order to a record array.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "viewer/capture/event_record.h"

namespace kvo {

class Notifier;

// The longest record of the newer format the decoder stores; a longer one ends
// the decoding.
inline constexpr uint32_t kLongestStoredRecord = 11;

// InternalError bit: empty slots with a non-zero stamp preceded the records.
inline constexpr uint32_t kInternalErrorStampedEmptySlots = 0x40;

inline constexpr char kNoRecordsMessage[] =
    "EventTrace:MassageEventTraceBuffer:Could not find any records";
inline constexpr char kResyncFailedMessage[] =
    "EventTrace:MassageEventTraceBuffer:Could not resync after overrun area";

// How the word scan of the newer format ended.
enum class ScanEnd {
    kEndOfBuffer,   // landed exactly on the end
    kNoRecords,     // no record start anywhere (message shown)
    kResyncFailed,  // skipping passed the end of the buffer (message shown)
    kLongRecord,    // a record longer than kLongestStoredRecord words
    kTruncated,     // a record that would run past the end of the buffer
};

// The records of an old-format buffer (fixed slots), one at a time, in the
// order FindOldRecords appends them: the slots after the leading empty ones
// (at most slotCount - 1 are skipped), then one zeroed record for each slot
// skipped.
class OldSlotWalk {
  public:
    OldSlotWalk(std::span<const uint8_t> raw, uint32_t slotCount);

    // False once every record has been handed out.
    bool Next(EventRecord& record);
    // Leading bytes of the buffer the walk will not read again.
    std::size_t BytesDone() const;
    // kInternalErrorStampedEmptySlots when a skipped slot had a stamp.
    uint32_t InternalError() const { return internalError_; }

  private:
    std::span<const uint8_t> raw_;
    std::size_t slots_ = 0;
    std::size_t skipped_ = 0;
    std::size_t handed_ = 0;
    uint32_t internalError_ = 0;
};

// Fixed 24-byte slots (kernels before 0x410). Leading empty slots (at most
// slotCount - 1) are skipped; the remaining slots are stored first and the
// skipped ones become empty records at the end, so exactly
// min(slotCount, raw.size() / 24) records are appended. Returns the
// InternalError bits found (kInternalErrorStampedEmptySlots).
uint32_t FindOldRecords(std::span<const uint8_t> raw,
                        uint32_t slotCount,
                        std::vector<EventRecord>& records);

// Settings of the word scan of the newer format.
struct WordScanSettings {
    uint32_t nullTask = 0;        // handle of the kernel's idle task
    uint32_t errorCodeCount = 0;  // added to the error number of an error with offset
};

// Receives the records appended by a scan, a block at a time while they are
// still in cache, in buffer order; every appended record is passed exactly once.
using RecordBlockSink = std::function<void(std::span<EventRecord> block)>;

// Words of 32 bits, little-endian (kernels 0x410 and later). Scans for record
// headers, skipping words that are not one; messages go to `notifier`. Until the
// first task switch, a service call or return of a task other than the null
// task gets a made-up task switch (resume) in front of it. The array grows as
// needed: a damaged buffer may hold more records than the file announced.
ScanEnd FindNewRecords(std::span<const uint8_t> raw,
                       const WordScanSettings& settings,
                       std::vector<EventRecord>& records,
                       Notifier* notifier,
                       const RecordBlockSink& sink = {});

// Upper bound of the records a raw buffer can yield, for reserving the array.
std::size_t MaxRecordsIn(std::span<const uint8_t> raw, bool oldFormat);

}  // namespace kvo
