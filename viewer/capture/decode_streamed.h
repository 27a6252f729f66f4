#pragma once
// The decoding of one event buffer handed to a sink block by block, for every
// raw format and clock: only the records of one block (and, for coarse
// clocks, of one stamp) are held at a time, so a capture of any size decodes
// in little memory. Gives the same records as the decoding into one array.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/event_record.h"

namespace kvo {

class Notifier;

// Gathers finished records into blocks for a sink. With `repair`, every time
// is first moved by `shift` and the order repaired as RepairOrder does, one
// record behind the newest (the newest may still move the one before it).
class BlockHandOver {
  public:
    static constexpr std::size_t kBlockRecords = WordRecordDecoder::kSinkBlockRecords;

    BlockHandOver(const RecordBlockSink& sink, bool repair, double shift);

    void Push(const EventRecord& record);
    // Hands over what is left.
    void Finish();
    // InternalError bits of the order repair.
    uint32_t InternalError() const { return internalError_; }

  private:
    const RecordBlockSink& sink_;
    bool repair_;
    double shift_;
    std::vector<EventRecord> block_;
    std::size_t count_ = 0;
    double before_ = 0.0;   // final time of the record before the newest's predecessor
    double pending_ = 0.0;  // shifted time of the newest, not yet repaired
    uint32_t internalError_ = 0;
};

// Coarse clocks: spreads the records of each stamp evenly over it (as
// TicksToSeconds does) and, when asked, compresses idle gaps; fed records
// whose time holds their ticks, in buffer order. Holds one stamp's records.
class CoarseSecondsStage {
  public:
    CoarseSecondsStage(const ClockSettings& clock, bool compress, BlockHandOver& out);

    void Push(const EventRecord& record);
    void Finish();
    // Smallest step between events so far (from 1 s, unclamped).
    double MinInterval() const { return minInterval_; }

  private:
    void Flush();

    ClockSettings clock_;
    bool compress_;
    BlockHandOver& out_;
    IdleGapCompressor gaps_;
    std::vector<EventRecord> group_;
    double minInterval_ = 1.0;
};

// Decodes `raw` into `sink` block by block; `out` gets everything but the
// records (out.records ends empty). `done` (may be empty) hears, now and then,
// how many leading bytes of `raw` will not be read again.
void DecodeEventBufferStreamed(const DecodeSettings& settings,
                               std::span<const uint8_t> raw,
                               Notifier* notifier,
                               const RecordBlockSink& sink,
                               DecodedEvents& out,
                               const BytesDoneHook& done);

}  // namespace kvo
