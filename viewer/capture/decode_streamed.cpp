/*
 * Decodes one event buffer into a sink in blocks, holding at most one block and, for coarse
 * clocks, one stamp's records. Old-format slots pass record by record through TickCounter and
 * ReturnPairer, then either CoarseSecondsStage or FineSeconds and IdleGapCompressor, into
 * BlockHandOver, which shifts, repairs order and batches; fine clocks need a first walk to find
 * the end shift. Word buffers go to WordRecordDecoder, whose coarse output is rerouted through
 * CoarseSecondsStage. DecodeEventBufferStreamed wraps the sink to track the count and the first
 * and last times.
 */
#include "viewer/capture/decode_streamed.h"

#include <algorithm>

#include "viewer/capture/decode_pairing.h"
#include "viewer/capture/decode_records.h"
#include "viewer/capture/service_table.h"

namespace kvo {

// sink_ is kept by reference, so the caller's sink must outlive this object.
BlockHandOver::BlockHandOver(const RecordBlockSink& sink, bool repair, double shift)
    : sink_(sink), repair_(repair), shift_(shift) {
    block_.reserve(kBlockRecords);
}

// With repair, a time is settled one record late: block_.back() is fixed only once its successor's
// shifted time arrives, matching RepairOrder's single pass.
void BlockHandOver::Push(const EventRecord& record) {
    double time = record.time;
    if (repair_) {
        const double after = time + shift_;
        // E.g. before_ 1.0, pending 0.9, after 1.2: 0.9 is earlier than 1.0, so bit 0x10 is set
        // and the time becomes (1.0 + 1.2) / 2 = 1.1.
        if (count_ >= 2) {
            // The previous record lies between `before_` and `after`, or
            // takes their mean.
            double middle = pending_;
            if (!(middle > before_)) {
                if (middle < before_)
                    internalError_ |= kInternalErrorEarlierThanPredecessor;
                middle = (before_ + after) / 2;
            }
            if (!(middle < after)) {
                internalError_ |= kInternalErrorNotBeforeSuccessor;
                middle = (before_ + after) / 2;
            }
            block_.back().time = middle;
            before_ = middle;
        } else if (count_ == 1) {
            before_ = pending_;
        }
        pending_ = after;
        time = after;
    }
    // Every record in the block is final now.
    if (block_.size() == kBlockRecords) {
        // A full block is sent only after the step above fixed its last record, so no sent time
        // changes later.
        sink_(std::span<EventRecord>(block_));
        block_.clear();
    }
    block_.push_back(record);
    block_.back().time = time;
    ++count_;
}

// The newest record leaves with its shifted time unrepaired, as RepairOrder leaves the last one.
void BlockHandOver::Finish() {
    if (!block_.empty())
        sink_(std::span<EventRecord>(block_));
    block_.clear();
}

CoarseSecondsStage::CoarseSecondsStage(const ClockSettings& clock,
                                       bool compress,
                                       BlockHandOver& out)
    : clock_(clock), compress_(compress), out_(out) {}

// Only consecutive records with the same stamp form a group; a stamp that returns later starts a
// new group.
void CoarseSecondsStage::Push(const EventRecord& record) {
    if (!group_.empty() && group_.front().stamp != record.stamp)
        Flush();
    group_.push_back(record);
}

void CoarseSecondsStage::Finish() {
    Flush();
    out_.Finish();
}

void CoarseSecondsStage::Flush() {
    if (group_.empty())
        return;
    // Each group is spread before compression, so gaps are measured between spread times; records
    // then go on in group order.
    minInterval_ = std::min(minInterval_, SpreadCoarseStamp(group_, clock_));
    for (EventRecord& record : group_) {
        if (compress_)
            gaps_.Apply(record);
        out_.Push(record);
    }
    group_.clear();
}

namespace {

// What a streamed decode found besides the records.
struct StreamFacts {
    double minInterval = 1.0;
    uint32_t internalError = 0;
    ScanEnd scanEnd = ScanEnd::kEndOfBuffer;
};

// The time the last record of an old-format buffer will get before the end
// shift (fine clocks), and the number of records in `count`. Tells `done` as
// it goes, so that a mapped file's pages can go back during this walk too.
double OldLastTime(std::span<const uint8_t> raw,
                   const DecodeSettings& settings,
                   const BytesDoneHook& done,
                   std::size_t& count) {
    const ClockSettings& clock = settings.clock;
    // Fresh stages are copied into the finder, so the second walk in DecodeOldStreamed starts its
    // counters from scratch.
    LastTimeFinder last{TickCounter(clock), FineSeconds(clock), IdleGapCompressor(),
                        settings.CompressIdleGaps()};
    OldSlotWalk walk(raw, settings.recordCount);
    EventRecord record;
    while (walk.Next(record)) {
        // Add returns the running count, so `done` hears about progress every kBlockRecords
        // records.
        if (last.Add(record.type, record.stamp) % BlockHandOver::kBlockRecords == 0 && done)
            done(walk.BytesDone());
    }
    count = last.Count();
    return last.Time();
}

// Old-format slots: ticks, seconds (fine clocks, with idle gaps compressed),
// pairing, then the end shift and order repair (fine) or the spreading over
// coarse stamps.
StreamFacts DecodeOldStreamed(const DecodeSettings& settings,
                              std::span<const uint8_t> raw,
                              const RecordBlockSink& sink,
                              const BytesDoneHook& done) {
    const ClockSettings& clock = settings.clock;
    const bool coarse = clock.Coarse();
    const bool compress = settings.CompressIdleGaps();
    double shift = 0.0;
    // Fine clocks walk the slots twice: every time is shifted before its order repair, and the
    // shift needs the last time first.
    if (!coarse) {
        std::size_t count = 0;
        const double lastTime = OldLastTime(raw, settings, done, count);
        if (count != 0)
            shift = EndShift(lastTime, clock);
    }

    BlockHandOver handOver(sink, !coarse, shift);
    CoarseSecondsStage coarseSeconds(clock, compress, handOver);
    TickCounter ticks(clock);
    FineSeconds fine(clock);
    IdleGapCompressor gaps;
    ReturnPairer pairer(static_cast<uint16_t>(ServiceCount(settings.kernelVersion) - 1));
    OldSlotWalk walk(raw, settings.recordCount);
    EventRecord record;
    std::size_t walked = 0;
    while (walk.Next(record)) {
        // Each stage keeps state across records and sees them one by one in buffer order.
        ticks.Apply(record);
        pairer.Apply(record);
        if (coarse) {
            coarseSeconds.Push(record);
        } else {
            fine.Apply(record);
            if (compress)
                gaps.Apply(record);
            handOver.Push(record);
        }
        if (done && ++walked % BlockHandOver::kBlockRecords == 0)
            done(walk.BytesDone());
    }
    // coarseSeconds.Finish flushes the last stamp group and then finishes handOver itself.
    if (coarse)
        coarseSeconds.Finish();
    else
        handOver.Finish();
    StreamFacts facts;
    facts.minInterval = coarse ? coarseSeconds.MinInterval() : fine.MinInterval();
    facts.internalError = walk.InternalError() | handOver.InternalError();
    return facts;
}

// Word format: the word decoder finishes fine-clock records itself; coarse
// records leave it with their ticks and are spread over their stamps here.
StreamFacts DecodeWordsStreamed(const DecodeSettings& settings,
                                std::span<const uint8_t> raw,
                                Notifier* notifier,
                                const RecordBlockSink& sink,
                                const BytesDoneHook& done) {
    const ClockSettings& clock = settings.clock;
    const bool compress = settings.CompressIdleGaps();
    const auto unknownId = static_cast<uint16_t>(ServiceCount(settings.kernelVersion) - 1);
    WordRecordDecoder decoder({settings.nullTask, settings.errorCodeCount}, clock, compress,
                              unknownId);
    std::vector<EventRecord> scratch;
    StreamFacts facts;
    if (!clock.Coarse()) {
        facts.scanEnd = decoder.Run(raw, notifier, scratch, sink, done);
        facts.minInterval = decoder.MinInterval();
    } else {
        BlockHandOver handOver(sink, false, 0.0);
        CoarseSecondsStage coarseSeconds(clock, compress, handOver);
        // Coarse blocks leave the decoder holding ticks; they are pushed record by record into the
        // stamp grouping, which feeds a handOver without repair.
        const RecordBlockSink toSeconds = [&coarseSeconds](std::span<EventRecord> block) {
            for (const EventRecord& record : block)
                coarseSeconds.Push(record);
        };
        facts.scanEnd = decoder.Run(raw, notifier, scratch, toSeconds, done);
        // Called after Run, since the last stamp group is still held.
        coarseSeconds.Finish();
        facts.minInterval = coarseSeconds.MinInterval();
    }
    facts.internalError = decoder.InternalError();
    return facts;
}

}  // namespace

void DecodeEventBufferStreamed(const DecodeSettings& settings,
                               std::span<const uint8_t> raw,
                               Notifier* notifier,
                               const RecordBlockSink& sink,
                               DecodedEvents& out,
                               const BytesDoneHook& done) {
    out = DecodedEvents{};
    if (settings.eventBufferSize == 0)
        return;
    double first = 0.0;
    double last = 0.0;
    std::size_t count = 0;
    // Every block, from any path, passes here first, so the count and the first and last times
    // cover exactly what the sink saw.
    const RecordBlockSink counted = [&](std::span<EventRecord> block) {
        if (count == 0)
            first = block.front().time;
        last = block.back().time;
        count += block.size();
        sink(block);
    };
    const StreamFacts facts = settings.OldFormat()
                                  ? DecodeOldStreamed(settings, raw, counted, done)
                                  : DecodeWordsStreamed(settings, raw, notifier, counted, done);
    // A final call marks the whole buffer as done.
    if (done)
        done(raw.size());
    out.internalError = facts.internalError;
    out.scanEnd = facts.scanEnd;
    // With no records the times and minInterval stay at their defaults.
    if (count == 0)
        return;
    // A minimum below kMinimumInterval, e.g. 1e-9, is reported as 1e-8.
    out.minInterval = std::max(facts.minInterval, kMinimumInterval);
    out.firstTime = first;
    out.lastTime = last;
    // A single record at 2.5 s gives lastTime 3.5, so the span is never empty; the negated test
    // also catches NaN.
    if (!(out.lastTime > out.firstTime))
        out.lastTime = out.firstTime + 1.0;
}

}  // namespace kvo
