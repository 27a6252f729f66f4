#include "viewer/capture/decode_word_records.h"

#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {

namespace {

constexpr std::size_t kWordSize = 4;
constexpr uint32_t kRawCodeLimit = 20;  // raw codes 0..19
constexpr uint32_t kLengthLimit = kLongestStoredRecord + 1;
// Task switch flag of the task now running: it resumes.
constexpr uint32_t kSwitchResume = 0x10;
// Length of a task switch record in words.
constexpr uint32_t kTaskSwitchLength = 4;

using Placements = std::array<WordPlacement, kRawCodeLimit * kLengthLimit>;

// The field sources StoreRecord uses for a record of `kind` and `length`.
WordPlacement MakePlacement(uint16_t kind, uint32_t length) {
    using P = WordPlacement;
    P p;
    p.kind = kind;
    p.length = static_cast<uint8_t>(length);
    p.source.fill(P::kUnusedWord);
    p.source[P::kStamp] = p.source[P::kHandle] = p.source[P::kP7] = P::kZeroWord;
    auto set = [&p](std::initializer_list<std::pair<P::Field, uint8_t>> fields) {
        for (const auto& [field, word] : fields)
            p.source[field] = word;
    };
    switch (kind) {
        case kEventTaskSwitch:
            set({{P::kStamp, 1}, {P::kHandle, 2}, {P::kP1, 3}});
            break;
        case kEventTaskAutostop:
            set({{P::kStamp, 1}, {P::kHandle, 2}});
            break;
        case kEventSsrEntry:
        case kEventPortalEntry:
            set({{P::kHandle, 1}});
            p.ssrIdMask = 0xFFFF;
            for (uint32_t i = 0; i < 6 && length >= 5 + i; ++i)
                p.source[P::kP1 + i] = static_cast<uint8_t>(3 + i);
            p.source[P::kStamp] = static_cast<uint8_t>(length - 1);
            break;
        case kEventSsrExit:
        case kEventPortalExit:
            set({{P::kStamp, 1}, {P::kHandle, 2}, {P::kP1, 4}, {P::kP2, 3}});
            break;
        case kEventLsrEnter:
        case kEventIsrEnter:
            set({{P::kStamp, 3}, {P::kHandle, 1}, {P::kP1, 2}});
            break;
        case kEventLsrExit:
        case kEventIsrExit:
            set({{P::kStamp, 1}, {P::kP1, 2}});
            break;
        case kEventLsrInvoke:
            set({{P::kStamp, 1}, {P::kHandle, 2}, {P::kP1, 3}, {P::kP2, 4}, {P::kP3, 5}});
            break;
        case kEventError:
        case kEventErrorWithOffset:
            set({{P::kStamp, 1}, {P::kHandle, 4}, {P::kP1, 3}, {P::kP2, 2}});
            if (kind == kEventErrorWithOffset)
                p.errorCodeMask = ~0u;
            break;
        case kEventUserEvent:
            set({{P::kStamp, 1}, {P::kHandle, 2}, {P::kP1, 3}});
            for (uint32_t i = 0; i < 6 && length >= 5 + i; ++i)
                p.source[P::kP2 + i] = static_cast<uint8_t>(4 + i);
            break;
        case kEventUserPrint:
            set({{P::kStamp, 1}, {P::kHandle, 2}, {P::kP2, 4}, {P::kP3, 3}});
            break;
        default:  // a kind StoreRecord does not place
            return WordPlacement{};
    }
    return p;
}

Placements MakePlacements() {
    Placements table{};
    for (uint32_t code = 0; code < kRawCodeLimit; ++code) {
        for (uint32_t length = 0; length < kLengthLimit; ++length) {
            const RecordHeader header =
                CheckRecordHeader((kRecordHeaderMark << 16) | (code << 8) | length, nullptr);
            if (header.length != 0)
                table[code * kLengthLimit + length] = MakePlacement(header.kind, length);
        }
    }
    return table;
}

const Placements& PlacementTable() {
    static const Placements table = MakePlacements();
    return table;
}

const WordPlacement kNoPlacement{};

// The placement of `header` in `table`, or kNoPlacement.
inline const WordPlacement& LookUp(const Placements& table, uint32_t header) {
    const uint32_t code = (header >> 8) & 0xFF;
    const uint32_t length = header & 0xFF;
    if ((header >> 16) != kRecordHeaderMark || code >= kRawCodeLimit || length >= kLengthLimit)
        return kNoPlacement;
    return table[code * kLengthLimit + length];
}

}  // namespace

const WordPlacement& PlacementOf(uint32_t header) {
    return LookUp(PlacementTable(), header);
}

WordRecordDecoder::WordRecordDecoder(const WordScanSettings& scan,
                                     const ClockSettings& clock,
                                     bool compressGaps,
                                     uint16_t unknownId)
    : scan_(scan),
      coarse_(clock.Coarse()),
      compress_(compressGaps),
      ticks_(clock),
      fine_(clock),
      pairer_(unknownId) {}

ScanEnd WordRecordDecoder::Run(std::span<const uint8_t> raw,
                               Notifier* notifier,
                               std::vector<EventRecord>& records) {
    const std::size_t size = raw.size();
    const uint8_t* bytes = raw.data();
    const Placements& table = PlacementTable();
    auto show = [notifier](const char* text) {
        if (notifier)
            notifier->Show(text);
    };

    // The first record start; a partial word at the end is never one.
    std::size_t pos = 0;
    while (pos + kWordSize <= size &&
           CheckRecordHeader(LoadLe32(bytes + pos), notifier).length == 0)
        pos += kWordSize;
    if (pos + kWordSize > size) {
        show(kNoRecordsMessage);
        return ScanEnd::kNoRecords;
    }

    // Words of the record at hand, then the two fixed values.
    uint32_t w[16] = {};
    w[WordPlacement::kUnusedWord] = kUnusedParameter;
    w[WordPlacement::kZeroWord] = 0;
    constexpr std::size_t kCopiedBytes = kLongestStoredRecord * kWordSize;

    // The converters run on local copies: records written through a pointer
    // could otherwise alias their state, which would then live in memory.
    TickCounter ticks = ticks_;
    FineSeconds fine = fine_;
    IdleGapCompressor gaps = gaps_;
    const bool coarse = coarse_;
    const bool compress = compress_;
    // Inlined at both calls, so that this state stays in registers.
    auto emit = [&](uint16_t kind, uint16_t ssrId, uint32_t length, uint32_t stamp, uint32_t handle,
                    const std::array<uint32_t, 7>& p) __attribute__((always_inline)) {
        const uint64_t tickCount = ticks.Ticks(kind, stamp);
        double time = static_cast<double>(tickCount);
        if (!coarse) {
            time = fine.Seconds(time);
            if (compress)
                time = gaps.Compress(time);
        }
        ssrId = pairer_.Pair(kind, handle, ssrId);
        // Filled where it stays: no local record to copy (and stall on).
        EventRecord& r = records.emplace_back();
        r.type = kind;
        r.ssrId = ssrId;
        r.length = length;
        r.stamp = static_cast<uint32_t>(tickCount);
        r.time = time;
        r.handle = handle;
        r.p1 = p[0];
        r.p2 = p[1];
        r.p3 = p[2];
        r.p4 = p[3];
        r.p5 = p[4];
        r.p6 = p[5];
        r.p7 = p[6];
    };
    ScanEnd end = ScanEnd::kEndOfBuffer;
    bool switchSeen = false;
    while (pos < size) {
        const uint32_t header = pos + kWordSize <= size ? LoadLe32(bytes + pos) : 0;
        const WordPlacement& place = LookUp(table, header);
        if (place.kind == 0) {
            // Only a header claiming more words than are stored can still be
            // a record start (and arm the mismatch warning).
            if (pos + kWordSize <= size && CheckRecordHeader(header, notifier).length != 0) {
                end = ScanEnd::kLongRecord;
                break;
            }
            // Overrun area: step over it one word at a time.
            pos += kWordSize;
            if (pos > size) {
                show(kResyncFailedMessage);
                end = ScanEnd::kResyncFailed;
                break;
            }
            continue;
        }
        // From the header itself rather than the table: the next record's
        // position then waits on one load only.
        const uint32_t length = header & 0xFF;
        const std::size_t left = size - pos;
        if (length * kWordSize > left) {
            end = ScanEnd::kTruncated;
            break;
        }
        // A fixed-size copy where the buffer allows it: the words past the
        // record are never read as fields.
        const uint8_t* at = bytes + pos;
        if (left >= kCopiedBytes) {
            for (std::size_t i = 0; i < kLongestStoredRecord; ++i)
                w[i] = LoadLe32(at + i * kWordSize);
        } else {
            for (std::size_t i = 0; i < length; ++i)
                w[i] = LoadLe32(at + i * kWordSize);
        }
        pos += length * kWordSize;

        using P = WordPlacement;
        const uint16_t kind = place.kind;
        const uint32_t stamp = w[place.source[P::kStamp]];
        const uint32_t handle = w[place.source[P::kHandle]];
        const std::array<uint32_t, 7> p = {
            w[place.source[P::kP1]] + (scan_.errorCodeCount & place.errorCodeMask),
            w[place.source[P::kP2]],
            w[place.source[P::kP3]],
            w[place.source[P::kP4]],
            w[place.source[P::kP5]],
            w[place.source[P::kP6]],
            w[place.source[P::kP7]],
        };
        const uint16_t ssrId = static_cast<uint16_t>(w[2] & place.ssrIdMask);

        if (!switchSeen) {
            if (kind == kEventTaskSwitch) {
                switchSeen = true;
            } else if (kind == kEventSsrEntry || kind == kEventSsrExit) {
                switchSeen = true;
                if (handle != scan_.nullTask) {
                    // The capture began inside a task: show it running from here.
                    emit(kEventTaskSwitch, 0, kTaskSwitchLength, stamp, handle,
                         {kSwitchResume, kUnusedParameter, kUnusedParameter, kUnusedParameter,
                          kUnusedParameter, kUnusedParameter, 0});
                }
            }
        }
        emit(kind, ssrId, length, stamp, handle, p);
    }
    ticks_ = ticks;
    fine_ = fine;
    gaps_ = gaps;
    return end;
}

}  // namespace kvo
