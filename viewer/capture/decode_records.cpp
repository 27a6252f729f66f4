/*
 * Turns a raw event buffer into EventRecord entries. Old fixed-slot buffers are read through
 * OldSlotWalk, which skips leading empty slots and pads the end with zeroed records;
 * FindOldRecords only collects what the walk hands out. Word buffers are scanned by
 * FindNewRecords, which resyncs on record headers, may insert a made-up task switch, and passes
 * new records to an optional sink in blocks.
 */
#include "viewer/capture/decode_records.h"

#include <algorithm>

#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {

namespace {

constexpr std::size_t kWordSize = 4;
// Task switch flag of the task now running: it resumes.
constexpr uint32_t kSwitchResume = 0x10;
// Header of a task switch record (raw code 10, four words).
constexpr uint32_t kTaskSwitchHeader = 0x55550A04;
// Records handed to the sink at once: small enough to stay in cache.
constexpr std::size_t kSinkBlock = 1024;

}  // namespace

// Old slots are whole records, e.g. 120 bytes give 120 / 24 = 5; words give 120 / 12 + 1 = 11.
std::size_t MaxRecordsIn(std::span<const uint8_t> raw, bool oldFormat) {
    if (oldFormat)
        return raw.size() / kOldRecordSize;
    // The shortest record has three words; one task switch may be made up.
    return raw.size() / (3 * kWordSize) + 1;
}

// Slots are capped by the whole slots the buffer holds, so slotCount 10 over 100 bytes walks 4
// slots. The skip loop stops one slot short of the end, so when slots_ is non-zero at least one
// slot is handed out as read.
OldSlotWalk::OldSlotWalk(std::span<const uint8_t> raw, uint32_t slotCount)
    : raw_(raw), slots_(std::min<std::size_t>(slotCount, raw.size() / kOldRecordSize)) {
    if (slots_ == 0)
        return;
    while (skipped_ < slots_ - 1) {
        const auto slot = raw_.subspan(skipped_ * kOldRecordSize, kOldRecordSize);
        // An empty slot is known by its 16-bit kind at offset 0; one whose 32-bit stamp at offset
        // 4 is non-zero is still skipped but sets the error bit.
        if (ReadLe16At(slot, 0) != kEventEmpty)
            break;
        if (ReadLe32At(slot, 4) != 0)
            internalError_ |= kInternalErrorStampedEmptySlots;
        ++skipped_;
    }
}

// handed_ runs over all slots_ records, so skipped slots come back as zeroed records at the end:
// with 5 slots and 2 skipped, calls yield slots 2, 3, 4, then two zeroed records, then false.
bool OldSlotWalk::Next(EventRecord& record) {
    if (handed_ == slots_)
        return false;
    const std::size_t slot = skipped_ + handed_++;
    if (slot < slots_) {
        StoreRecord(raw_.subspan(slot * kOldRecordSize, kOldRecordSize), record);
    } else {
        // The slots moved to the front leave zeroed slots behind them.
        const uint8_t zeroSlot[kOldRecordSize] = {};
        StoreRecord(std::span<const uint8_t>(zeroSlot), record);
    }
    return true;
}

// skipped_ + handed_ passes slots_ once the zeroed records start, so the byte count is capped at
// the buffer size.
std::size_t OldSlotWalk::BytesDone() const {
    return std::min(raw_.size(), (skipped_ + handed_) * kOldRecordSize);
}

uint32_t FindOldRecords(std::span<const uint8_t> raw,
                        uint32_t slotCount,
                        std::vector<EventRecord>& records) {
    OldSlotWalk walk(raw, slotCount);
    records.reserve(records.size() + std::min<std::size_t>(slotCount, raw.size() / kOldRecordSize));
    EventRecord record;
    while (walk.Next(record))
        records.push_back(record);
    return walk.InternalError();
}

ScanEnd FindNewRecords(std::span<const uint8_t> raw,
                       const WordScanSettings& settings,
                       std::vector<EventRecord>& records,
                       Notifier* notifier,
                       const RecordBlockSink& sink) {
    const std::size_t size = raw.size();
    const uint8_t* bytes = raw.data();
    // A partial word at the end is never a record start.
    auto headerAt = [&](std::size_t pos) {
        return pos + kWordSize <= size ? CheckRecordHeader(LoadLe32(bytes + pos), notifier)
                                       : RecordHeader{};
    };
    auto show = [notifier](const char* text) {
        if (notifier)
            notifier->Show(text);
    };

    std::size_t pos = 0;
    // Leading words that are not a record header are skipped; a buffer with none at all ends
    // below.
    while (pos < size && headerAt(pos).length == 0)
        pos += kWordSize;
    if (pos >= size) {
        show(kNoRecordsMessage);
        return ScanEnd::kNoRecords;
    }

    // Records already in the array before this call are never handed to the sink.
    std::size_t passed = records.size();  // records already given to the sink
    auto pass = [&](std::size_t atLeast) {
        // Each stored record calls this with kSinkBlock, so blocks go out 1024 records at a time;
        // the final call with 1 hands over whatever is left, if anything.
        if (sink && records.size() - passed >= atLeast) {
            sink(std::span<EventRecord>(records).subspan(passed));
            passed = records.size();
        }
    };

    ScanEnd end = ScanEnd::kEndOfBuffer;
    bool switchSeen = false;
    uint32_t words[kLongestStoredRecord];
    while (pos < size) {
        const RecordHeader header = headerAt(pos);
        if (header.length == 0) {
            // Overrun area: step over it one word at a time.
            pos += kWordSize;
            // Only a buffer whose size is not a multiple of 4 gets here: from pos 8 of 10 bytes
            // the step lands on 12.
            if (pos > size) {
                show(kResyncFailedMessage);
                end = ScanEnd::kResyncFailed;
                break;
            }
            continue;
        }
        if (header.length > kLongestStoredRecord) {
            end = ScanEnd::kLongRecord;
            break;
        }
        const std::size_t recordBytes = header.length * kWordSize;
        if (recordBytes > size - pos) {
            end = ScanEnd::kTruncated;
            break;
        }
        for (uint32_t i = 0; i < header.length; ++i)
            words[i] = LoadLe32(bytes + pos + i * kWordSize);
        pos += recordBytes;
        const std::span<const uint32_t> recordWords(words, header.length);

        records.emplace_back();
        // A record that StoreRecord rejects is dropped, but its words stay consumed.
        if (!StoreRecord(recordWords, header.kind, records.back(), settings.errorCodeCount)) {
            records.pop_back();
            continue;
        }
        if (!switchSeen) {
            const EventRecord& record = records.back();
            if (record.type == kEventTaskSwitch) {
                switchSeen = true;
            } else if (record.type == kEventSsrEntry || record.type == kEventSsrExit) {
                switchSeen = true;
                // The null task gets no made-up switch; either way switchSeen ends the check after
                // the first switch, call or return.
                if (record.handle != settings.nullTask) {
                    // The capture began inside a task: show it running from here.
                    const uint32_t made[] = {kTaskSwitchHeader, record.stamp, record.handle,
                                             kSwitchResume};
                    EventRecord madeSwitch;
                    StoreRecord(std::span<const uint32_t>(made), kEventTaskSwitch, madeSwitch,
                                settings.errorCodeCount);
                    // Inserted ahead of the record just stored; `record` is not used past this
                    // point, as the insert may reallocate.
                    records.insert(records.end() - 1, madeSwitch);
                }
            }
        }
        pass(kSinkBlock);
    }
    pass(1);  // the rest
    return end;
}

}  // namespace kvo
