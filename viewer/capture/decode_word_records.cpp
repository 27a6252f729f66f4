#include "viewer/capture/decode_word_records.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"

namespace kvo {

namespace {

constexpr std::size_t kWordSize = 4;
constexpr uint32_t kRawCodeLimit = 20;  // raw codes 0..19
constexpr uint32_t kLengthLimit = kLongestStoredRecord + 1;
// Task switch flag of the task now running: it resumes.
constexpr uint32_t kSwitchResume = 0x10;
// How far ahead of the record at hand the walk asks for the raw words.
constexpr std::size_t kPrefetchDistance = 2048;
// Length of a task switch record in words.
constexpr uint32_t kTaskSwitchLength = 4;
// Header of a task switch record (raw code 10, four words).
constexpr uint32_t kTaskSwitchHeader = 0x55550A04;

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

namespace {

// One record written as seven 64-bit words (little-endian layout, padding
// zeroed); on x86-64 with streaming stores, which fill whole cache lines
// without reading them first.
inline void StreamRecord(EventRecord& out,
                         uint16_t type,
                         uint16_t ssrId,
                         uint32_t length,
                         uint32_t stamp,
                         double time,
                         uint32_t handle,
                         uint32_t p1,
                         uint32_t p2,
                         uint32_t p3,
                         uint32_t p4,
                         uint32_t p5,
                         uint32_t p6,
                         uint32_t p7) {
    static_assert(sizeof(EventRecord) == 56 && offsetof(EventRecord, length) == 4 &&
                  offsetof(EventRecord, stamp) == 8 && offsetof(EventRecord, time) == 16 &&
                  offsetof(EventRecord, handle) == 24 && offsetof(EventRecord, p2) == 32 &&
                  offsetof(EventRecord, p4) == 40 && offsetof(EventRecord, p6) == 48);
    static_assert(std::endian::native == std::endian::little);
    auto pair = [](uint32_t low, uint32_t high) { return uint64_t{low} | uint64_t{high} << 32; };
    const uint64_t words[7] = {
        pair(type | uint32_t{ssrId} << 16, length),
        pair(stamp, 0),
        std::bit_cast<uint64_t>(time),
        pair(handle, p1),
        pair(p2, p3),
        pair(p4, p5),
        pair(p6, p7),
    };
#if defined(__x86_64__)
    auto* to = reinterpret_cast<long long*>(&out);
    for (std::size_t i = 0; i < 7; ++i)
        _mm_stream_si64(to + i, static_cast<long long>(words[i]));
#else
    std::memcpy(&out, words, sizeof words);
#endif
}

// Makes the streaming stores visible like ordinary ones.
inline void FinishStreaming() {
#if defined(__x86_64__)
    _mm_sfence();
#endif
    std::atomic_signal_fence(std::memory_order_seq_cst);
}

// One record as the walk hands it on: `at` points at its header and `left`
// bytes are readable from there (at least the record).
struct WalkedRecord {
    const WordPlacement* place = nullptr;
    const uint8_t* at = nullptr;
    std::size_t left = 0;
};

// Walks the records of a buffer from a record start, one at a time, in the
// order they are stored, the made-up task switch included. The caller keeps
// its state in plain locals around the loop, where they stay in registers.
class RecordWalk {
  public:
    RecordWalk(std::span<const uint8_t> raw, std::size_t pos, uint32_t nullTask, Notifier* notifier)
        : bytes_(raw.data()),
          size_(raw.size()),
          pos_(pos),
          nullTask_(nullTask),
          notifier_(notifier),
          table_(PlacementTable()) {}

    // The next record; false at the end of the walk (see End()).
    bool Next(WalkedRecord& record) {
        if (held_.place != nullptr) [[unlikely]] {
            record = held_;
            held_ = {};
            return true;
        }
        using P = WordPlacement;
        const std::size_t size = size_;
        std::size_t pos = pos_;
        while (pos < size) {
            const uint32_t header = pos + kWordSize <= size ? LoadLe32(bytes_ + pos) : 0;
            const WordPlacement& place = LookUp(table_, header);
            if (place.kind == 0) [[unlikely]] {
                // Only a header claiming more words than are stored can
                // still be a record start (and arm the mismatch warning).
                if (pos + kWordSize <= size && CheckRecordHeader(header, notifier_).length != 0) {
                    end_ = ScanEnd::kLongRecord;
                    break;
                }
                // Overrun area: step over it one word at a time.
                pos += kWordSize;
                if (pos > size) {
                    if (notifier_)
                        notifier_->Show(kResyncFailedMessage);
                    end_ = ScanEnd::kResyncFailed;
                    break;
                }
                continue;
            }
            // From the header itself rather than the table: the next
            // record's position then waits on one load only.
            const uint32_t length = header & 0xFF;
            const std::size_t left = size - pos;
            if (length * kWordSize > left) [[unlikely]] {
                end_ = ScanEnd::kTruncated;
                break;
            }
            const uint8_t* at = bytes_ + pos;
            pos_ = pos + length * kWordSize;
            // The next header's address waits on this one: ask for the words
            // ahead early (a prefetch never faults, even past the end).
            __builtin_prefetch(at + kPrefetchDistance);
            record = {&place, at, left};
            if (!switchSeen_) [[unlikely]] {
                const uint16_t kind = place.kind;
                if (kind == kEventTaskSwitch) {
                    switchSeen_ = true;
                } else if (kind == kEventSsrEntry || kind == kEventSsrExit) {
                    switchSeen_ = true;
                    // Calls and returns take both from words of the record.
                    const uint32_t handle = LoadLe32(at + place.source[P::kHandle] * kWordSize);
                    if (handle != nullTask_) {
                        // The capture began inside a task: show it running
                        // from here, as if a task switch had been read.
                        StoreLe32(made_, kTaskSwitchHeader);
                        StoreLe32(made_ + kWordSize,
                                  LoadLe32(at + place.source[P::kStamp] * kWordSize));
                        StoreLe32(made_ + 2 * kWordSize, handle);
                        StoreLe32(made_ + 3 * kWordSize, kSwitchResume);
                        held_ = record;
                        record = {&LookUp(table_, kTaskSwitchHeader), made_, sizeof made_};
                    }
                }
            }
            return true;
        }
        pos_ = pos;
        return false;
    }

    // How the walk ended.
    ScanEnd End() const { return end_; }
    // Where the next record starts: the bytes before it were read.
    std::size_t Position() const { return pos_; }

  private:
    const uint8_t* bytes_;
    std::size_t size_;
    std::size_t pos_;
    uint32_t nullTask_;
    Notifier* notifier_;
    const Placements& table_;
    bool switchSeen_ = false;
    ScanEnd end_ = ScanEnd::kEndOfBuffer;
    WalkedRecord held_;  // the record behind a made-up task switch
    uint8_t made_[kTaskSwitchLength * kWordSize] = {};
};

}  // namespace

WordRecordDecoder::WordRecordDecoder(const WordScanSettings& scan,
                                     const ClockSettings& clock,
                                     bool compressGaps,
                                     uint16_t unknownId)
    : scan_(scan),
      clock_(clock),
      coarse_(clock.Coarse()),
      compress_(compressGaps),
      ticks_(clock),
      fine_(clock),
      pairer_(unknownId) {}

double WordRecordDecoder::LastTime(std::span<const uint8_t> raw,
                                   std::size_t pos,
                                   Notifier* notifier,
                                   const BytesDoneHook& done,
                                   std::size_t& count) const {
    using P = WordPlacement;
    LastTimeFinder last(ticks_, fine_, gaps_, compress_);
    // The count at which `done` hears next; never without a hook.
    std::size_t nextDone = done ? kDoneStepRecords : SIZE_MAX;
    RecordWalk walk(raw, pos, scan_.nullTask, notifier);
    WalkedRecord record;
    while (walk.Next(record)) {
        const P& place = *record.place;
        // The stamp is a word of every stored record.
        const std::size_t found =
            last.Add(place.kind, LoadLe32(record.at + place.source[P::kStamp] * kWordSize));
        if (found == nextDone) [[unlikely]] {
            done(walk.Position());
            nextDone += kDoneStepRecords;
        }
    }
    count = last.Count();
    return last.Time();
}

ScanEnd WordRecordDecoder::Run(std::span<const uint8_t> raw,
                               Notifier* notifier,
                               std::vector<EventRecord>& records,
                               const RecordBlockSink& sink,
                               const BytesDoneHook& done) {
    const std::size_t size = raw.size();
    const uint8_t* bytes = raw.data();

    // The first record start; a partial word at the end is never one.
    std::size_t pos = 0;
    while (pos + kWordSize <= size &&
           CheckRecordHeader(LoadLe32(bytes + pos), notifier).length == 0)
        pos += kWordSize;
    if (pos + kWordSize > size) {
        records.clear();
        if (notifier)
            notifier->Show(kNoRecordsMessage);
        return ScanEnd::kNoRecords;
    }

    // Fine clocks move every time by the shift that puts the last event at
    // the kernel's elapsed time, and then repair the order. A light first
    // walk finds the last time, so that each record can be written once,
    // final, instead of walking the whole array a second time. That walk
    // shows the messages; the second one then meets the same ends silently.
    const bool repair = !coarse_;
    double shift = 0.0;
    if (repair) {
        std::size_t count = 0;
        const double lastTime = LastTime(raw, pos, notifier, done, count);
        if (count != 0)
            shift = EndShift(lastTime, clock_);
        notifier = nullptr;
    }

    // The converters run on local copies: records written through a pointer
    // could otherwise alias their state, which would then live in memory.
    TickCounter ticks = ticks_;
    FineSeconds fine = fine_;
    IdleGapCompressor gaps = gaps_;
    const bool coarse = coarse_;
    const bool compress = compress_;
    const uint32_t errorCodeCount = scan_.errorCodeCount;
    // Order repair one record behind the newest: the time of the record
    // before it (repaired) and its own (shifted, not yet repaired).
    double before = 0.0;
    double pending = 0.0;
    uint32_t internalError = 0;
    std::size_t emitted = 0;
    ReturnPairer::Cursor cursor = pairer_.TakeCursor();
    // With a sink the array only holds the records not yet handed over; the
    // newest stays behind, as the order repair may still move its time.
    const bool handsOver = static_cast<bool>(sink);
    if (handsOver) {
        records.clear();
        records.reserve(kSinkBlockRecords);
    }
    std::size_t handed = 0;  // records handed to the sink so far
    // Records of an earlier capture, overwritten in place.
    const std::size_t stale = records.size();

    // Words of the record at hand, then the two fixed values.
    uint32_t w[16] = {};
    w[WordPlacement::kUnusedWord] = kUnusedParameter;
    w[WordPlacement::kZeroWord] = 0;
    constexpr std::size_t kCopiedBytes = kLongestStoredRecord * kWordSize;

    using P = WordPlacement;
    RecordWalk walk(raw, pos, scan_.nullTask, notifier);
    WalkedRecord record;
    while (walk.Next(record)) {
        const P& place = *record.place;
        const uint8_t* at = record.at;
        const std::size_t left = record.left;
        // A fixed-size copy where the buffer allows it: the words past the
        // record are never read as fields.
        if (left >= kCopiedBytes) {
            for (std::size_t i = 0; i < kLongestStoredRecord; ++i)
                w[i] = LoadLe32(at + i * kWordSize);
        } else {
            for (std::size_t i = 0; i < place.length; ++i)
                w[i] = LoadLe32(at + i * kWordSize);
        }
        const uint16_t kind = place.kind;
        const uint64_t tickCount = ticks.Ticks(kind, w[place.source[P::kStamp]]);
        double time = static_cast<double>(tickCount);
        if (!coarse) {
            time = fine.Seconds(time);
            if (compress)
                time = gaps.Compress(time);
        }
        const uint32_t handle = w[place.source[P::kHandle]];
        const uint16_t ssrId =
            pairer_.Pair(cursor, kind, handle, static_cast<uint16_t>(w[2] & place.ssrIdMask));
        if (repair) {
            const double after = time + shift;
            if (emitted >= 2) {
                // The previous record lies between `before` and `after`, or
                // takes their mean.
                double middle = pending;
                if (!(middle > before) || !(middle < after)) [[unlikely]] {
                    if (!(middle > before)) {
                        if (middle < before)
                            internalError |= kInternalErrorEarlierThanPredecessor;
                        middle = (before + after) / 2;
                    }
                    if (!(middle < after)) {
                        internalError |= kInternalErrorNotBeforeSuccessor;
                        middle = (before + after) / 2;
                    }
                    // After the streaming store of the record, which must
                    // not land later (rare: only disordered records).
                    FinishStreaming();
                    records[emitted - 1 - handed].time = middle;
                }
                before = middle;
            } else if (emitted == 1) {
                before = pending;
            }
            pending = after;
            time = after;
        }
        const uint32_t p1 = w[place.source[P::kP1]] + (errorCodeCount & place.errorCodeMask);
        if (emitted < stale) {
            // An earlier record's place: written without reading it first.
            StreamRecord(records[emitted], kind, ssrId, place.length,
                         static_cast<uint32_t>(tickCount), time, handle, p1,
                         w[place.source[P::kP2]], w[place.source[P::kP3]], w[place.source[P::kP4]],
                         w[place.source[P::kP5]], w[place.source[P::kP6]], w[place.source[P::kP7]]);
            ++emitted;
            continue;
        }
        if (handsOver && records.size() == kSinkBlockRecords) [[unlikely]] {
            sink(std::span<EventRecord>(records.data(), kSinkBlockRecords - 1));
            records.front() = records.back();
            records.resize(1);
            handed += kSinkBlockRecords - 1;
            if (done)
                done(walk.Position());
        }
        ++emitted;
        // Filled where it stays: no local record to copy (and stall on).
        EventRecord& r = records.emplace_back();
        r.type = kind;
        r.ssrId = ssrId;
        r.length = place.length;
        r.stamp = static_cast<uint32_t>(tickCount);
        r.time = time;
        r.handle = handle;
        r.p1 = p1;
        r.p2 = w[place.source[P::kP2]];
        r.p3 = w[place.source[P::kP3]];
        r.p4 = w[place.source[P::kP4]];
        r.p5 = w[place.source[P::kP5]];
        r.p6 = w[place.source[P::kP6]];
        r.p7 = w[place.source[P::kP7]];
    }
    const ScanEnd end = walk.End();
    FinishStreaming();
    if (handsOver) {
        if (!records.empty())
            sink(std::span<EventRecord>(records));
        records.clear();
    } else if (emitted < records.size()) {
        records.resize(emitted);
    }
    pairer_.PutCursor(cursor);
    ticks_ = ticks;
    fine_ = fine;
    gaps_ = gaps;
    internalError_ |= internalError;
    repaired_ = repair;
    return end;
}

}  // namespace kvo
