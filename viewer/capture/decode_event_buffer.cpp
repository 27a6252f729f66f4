#include "viewer/capture/decode_event_buffer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "viewer/capture/decode_pairing.h"
#include "viewer/capture/decode_streamed.h"
#include "viewer/capture/decode_word_records.h"
#include "viewer/capture/service_table.h"
#include "viewer/kernel/kernel_config_record.h"

namespace kvo {

namespace {

// Gives `records` room for `count` records; records already in it are kept
// unless the array has to move. A fresh array of a large capture
// is asked to be backed by huge pages: the first touch of every 4 KiB page
// otherwise costs a fault, which for a million records outweighs the decoding.
void ReserveRecords(std::vector<EventRecord>& records, std::size_t count) {
    if (records.capacity() >= count)
        return;
    records.clear();  // stale records are not worth moving
    records.reserve(count);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kPage = 4096;
    constexpr std::size_t kWorthAdvising = std::size_t{4} << 20;
    const std::size_t bytes = records.capacity() * sizeof(EventRecord);
    if (bytes < kWorthAdvising)
        return;
    // Only whole pages inside the array; the advice is a hint, so a refusal
    // changes nothing but the speed.
    const auto begin = reinterpret_cast<std::uintptr_t>(records.data());
    const std::uintptr_t first = (begin + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kPage - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

DecodeSettings DecodeSettings::FromCapture(const KernelConfigRecord& config,
                                           uint32_t kernelVersion,
                                           uint32_t tracelensVersion,
                                           uint32_t recordCount) {
    DecodeSettings settings;
    settings.kernelVersion = kernelVersion;
    settings.tracelensVersion = tracelensVersion;
    settings.recordCount = recordCount;
    settings.eventBufferSize = config.EventBufferSize();
    settings.nullTask = config.SymbolValue(KernelConfigRecord::kNullTask);
    settings.errorCodeCount = config.SymbolValue(KernelConfigRecord::kNumErrors);
    settings.clock.countsDown = config.SymbolValue(KernelConfigRecord::kTimerDirection) == 0;
    settings.clock.frequency = config.SymbolValue(KernelConfigRecord::kTimerFrequency);
    settings.clock.period = config.SymbolValue(KernelConfigRecord::kTimerPeriod);
    settings.clock.mode = config.SymbolValue(KernelConfigRecord::kClockMode);
    settings.clock.elapsedTicks = config.SymbolValue(KernelConfigRecord::kElapsedTime);
    settings.clock.tickRate = config.TicksPerSecond();
    return settings;
}

void DecodeEventBuffer(const DecodeSettings& settings,
                       std::span<const uint8_t> raw,
                       Notifier* notifier,
                       DecodedEvents& out) {
    DecodeEventBuffer(settings, raw, notifier, {}, out);
}

void DecodeEventBuffer(const DecodeSettings& settings,
                       std::span<const uint8_t> raw,
                       Notifier* notifier,
                       const RecordBlockSink& sink,
                       DecodedEvents& out,
                       const BytesDoneHook& done) {
    if (sink) {
        DecodeEventBufferStreamed(settings, raw, notifier, sink, out, done);
        return;
    }
    std::vector<EventRecord> records = std::move(out.records);
    out = DecodedEvents{};
    // The word decoder overwrites an earlier capture's records in place;
    // everything else starts from an empty array.
    if (settings.eventBufferSize == 0 || settings.OldFormat())
        records.clear();
    if (settings.eventBufferSize == 0) {
        out.records = std::move(records);
        return;
    }

    const ClockSettings& clock = settings.clock;
    const bool coarse = clock.Coarse();

    // Room for the announced records plus a few; never more than the buffer
    // can hold, whatever the file claims.
    const std::size_t announced = std::size_t{settings.recordCount} + 8;
    ReserveRecords(records, std::min(announced, MaxRecordsIn(raw, settings.OldFormat())));

    const bool compress = settings.CompressIdleGaps();
    const auto unknownId = static_cast<uint16_t>(ServiceCount(settings.kernelVersion) - 1);
    double fineMinInterval = 1.0;
    bool repaired = false;  // end alignment and order repair already done
    if (settings.OldFormat()) {
        out.internalError |= FindOldRecords(raw, settings.recordCount, records);
        if (done)
            done(raw.size());
        StampsToTicks(records, clock);
        if (!coarse) {
            fineMinInterval = TicksToSeconds(records, clock);
            if (compress)
                CompressIdleGaps(records);
        }
        PairReturnsWithCalls(records, unknownId);
    } else {
        // Everything that only looks back at earlier records runs while each
        // record is built; coarse seconds need whole groups and come later.
        WordRecordDecoder decoder({settings.nullTask, settings.errorCodeCount}, clock, compress,
                                  unknownId);
        out.scanEnd = decoder.Run(raw, notifier, records, {}, done);
        if (done)
            done(raw.size());
        fineMinInterval = decoder.MinInterval();
        repaired = decoder.Repaired();
        out.internalError |= decoder.InternalError();
    }
    out.records = std::move(records);
    std::span<EventRecord> all(out.records);
    if (all.empty())
        return;

    double minInterval;
    if (coarse) {
        minInterval = TicksToSeconds(all, clock);
        if (compress)
            CompressIdleGaps(all);
    } else {
        minInterval = fineMinInterval;
        if (!repaired)
            out.internalError |= RepairOrder(all, EndShift(all, clock));
    }
    out.minInterval = std::max(minInterval, kMinimumInterval);

    out.firstTime = all.front().time;
    out.lastTime = all.back().time;
    if (!(out.lastTime > out.firstTime))
        out.lastTime = out.firstTime + 1.0;
}

DecodedEvents DecodeEventBuffer(const DecodeSettings& settings,
                                std::span<const uint8_t> raw,
                                Notifier* notifier) {
    DecodedEvents out;
    DecodeEventBuffer(settings, raw, notifier, out);
    return out;
}

}  // namespace kvo
