#pragma once
// The one pass over a word-format event buffer (kernels 0x410 and later) that
// finds each record, places its fields, turns its stamp into ticks and
// seconds and pairs it, writing every finished record once, in place.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "viewer/capture/decode_pairing.h"
#include "viewer/capture/decode_records.h"
#include "viewer/capture/decode_time.h"
#include "viewer/capture/event_record.h"

namespace kvo {

class Notifier;

// Told how many leading bytes of a buffer a decoder will not read again.
using BytesDoneHook = std::function<void(std::size_t done)>;

// Where the fields of one record come from, for one header: word indexes
// into the record, or kUnusedWord / kZeroWord for the fixed values.
struct WordPlacement {
    static constexpr uint8_t kUnusedWord = 14;  // reads kUnusedParameter
    static constexpr uint8_t kZeroWord = 15;    // reads 0
    // Order of `source`.
    enum Field : uint8_t { kStamp, kHandle, kP1, kP2, kP3, kP4, kP5, kP6, kP7, kFieldCount };

    uint16_t kind = 0;  // 0: not a record start (or longer than kLongestStoredRecord)
    uint8_t length = 0;
    std::array<uint8_t, kFieldCount> source{};
    uint16_t ssrIdMask = 0;      // 0xFFFF: ssrId is the low half of word 2
    uint32_t errorCodeMask = 0;  // ~0: p1 adds the number of kernel error codes
};

// The placement of a header word of at most kLongestStoredRecord words; kind
// 0 when the word is not such a record start. Agrees with CheckRecordHeader
// and StoreRecord.
const WordPlacement& PlacementOf(uint32_t header);

// Decodes the records of a word-format buffer: the scan of FindNewRecords,
// with each record converted (TickCounter, then FineSeconds and the idle gap
// compression for fine clocks) and paired (ReturnPairer) as it is found. For
// fine clocks it also moves the times to the kernel's elapsed time and repairs
// their order (EndShift and RepairOrder), so that every record is written once.
class WordRecordDecoder {
  public:
    WordRecordDecoder(const WordScanSettings& scan,
                      const ClockSettings& clock,
                      bool compressGaps,
                      uint16_t unknownId);

    // Records handed to a sink at a time (the last of a full block waits for
    // the next one).
    static constexpr std::size_t kSinkBlockRecords = 16384;

    // Replaces the contents of `records` by the records of `raw`; messages
    // go to `notifier`. Records already in the array are overwritten in
    // place, with streaming stores where the platform has them: an earlier
    // capture's array is not read again before it is rewritten. With a
    // `sink`, finished records go to it in blocks instead, in order, and
    // `records` ends empty: a capture of any size then needs one block.
    // `done` (may be empty) hears, as both walks go, up to where `raw` was
    // read: the light walk tells it every kDoneStepRecords records, the pass
    // with a sink at each block (the second walk reads from the start again).
    ScanEnd Run(std::span<const uint8_t> raw,
                Notifier* notifier,
                std::vector<EventRecord>& records,
                const RecordBlockSink& sink = {},
                const BytesDoneHook& done = {});

    // Records between two reports of the light walk.
    static constexpr std::size_t kDoneStepRecords = 65536;

    // Smallest step between fine-clock events so far (from 1 s, unclamped).
    double MinInterval() const { return fine_.MinInterval(); }
    // Whether the last Run aligned and repaired the times of its records
    // (fine clocks).
    bool Repaired() const { return repaired_; }
    // InternalError bits of the order repair.
    uint32_t InternalError() const { return internalError_; }

  private:
    // The time the last record of `raw` (from the record start at `pos`) will
    // get, before the end shift, and the number of records in `count`.
    double LastTime(std::span<const uint8_t> raw,
                    std::size_t pos,
                    Notifier* notifier,
                    const BytesDoneHook& done,
                    std::size_t& count) const;

    WordScanSettings scan_;
    ClockSettings clock_;
    bool coarse_;
    bool compress_;
    bool repaired_ = false;
    uint32_t internalError_ = 0;
    TickCounter ticks_;
    FineSeconds fine_;
    IdleGapCompressor gaps_;
    ReturnPairer pairer_;
};

}  // namespace kvo
