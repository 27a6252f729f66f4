#include "viewer/capture/decode_event_buffer.h"

#include <algorithm>

#include "viewer/capture/decode_pairing.h"
#include "viewer/capture/service_table.h"
#include "viewer/kernel/kernel_config_record.h"

namespace kvo {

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

DecodedEvents DecodeEventBuffer(const DecodeSettings& settings,
                                std::span<const uint8_t> raw,
                                Notifier* notifier) {
    DecodedEvents out;
    if (settings.eventBufferSize == 0)
        return out;

    // Room for the announced records plus a few; never more than the buffer
    // can hold, whatever the file claims.
    const std::size_t announced = std::size_t{settings.recordCount} + 8;
    out.records.reserve(std::min(announced, MaxRecordsIn(raw, settings.OldFormat())));

    if (settings.OldFormat()) {
        out.internalError |= FindOldRecords(raw, settings.recordCount, out.records);
    } else {
        const WordScanSettings scan{settings.nullTask, settings.errorCodeCount};
        out.scanEnd = FindNewRecords(raw, scan, out.records, notifier);
        if (out.scanEnd == ScanEnd::kNoRecords)
            return out;
    }
    std::span<EventRecord> records(out.records);
    if (records.empty())
        return out;

    StampsToTicks(records, settings.clock);
    double minInterval = TicksToSeconds(records, settings.clock);
    if (settings.CompressIdleGaps())
        CompressIdleGaps(records);
    if (!settings.clock.Coarse()) {
        AlignEnd(records, settings.clock);
        out.internalError |= RepairOrder(records);
    }
    out.minInterval = std::max(minInterval, kMinimumInterval);

    const int unknownId = ServiceCount(settings.kernelVersion) - 1;
    PairReturnsWithCalls(records, static_cast<uint16_t>(unknownId));

    out.firstTime = records.front().time;
    out.lastTime = records.back().time;
    if (!(out.lastTime > out.firstTime))
        out.lastTime = out.firstTime + 1.0;
    return out;
}

}  // namespace kvo
