/*
 * Keeps records in blocks of kChunkSize. Each block holds a fixed array of 24-byte entries, a
 * growing vector of side-table words and one base offset for every group of 1 << kGroupBits
 * records. Encode appends a record's stored parameters, and any length above 255, to its block's
 * words. It then packs the stored and zero masks and the words' offset from the group base into
 * `packed`, and operator[] and p1 read these back. Within a block, records must be encoded in
 * index order, because a group's base is taken when its first record is encoded. Set and resize
 * rewrite a block by decoding it fully before re-encoding.
 */
#include "viewer/capture/record_store.h"

#include <algorithm>
#include <array>
#include <bit>

namespace kvo {

namespace {

constexpr int kParameterCount = 7;
constexpr uint32_t kLengthBits = 8;
// Lengths up to 255 fit in packed's low byte; larger ones set kLongLength and go to the side table
// instead.
constexpr uint32_t kLengthMask = (1u << kLengthBits) - 1;
constexpr uint32_t kStoredShift = 8;
constexpr uint32_t kLongLength = 1u << 15;
constexpr uint32_t kZeroShift = 16;
// Nine offset bits allow 0..511. The last record of a 64-record group starts at most 63 × 8 = 504
// words past the base (seven parameters plus a long length each), so it always fits.
constexpr uint32_t kOffsetShift = 23;

// Order p1..p7 matches bit k of the stored and zero masks; this overload gives pointers for
// filling a record, the const one copies values for encoding.
std::array<uint32_t*, kParameterCount> Parameters(EventRecord& r) {
    return {&r.p1, &r.p2, &r.p3, &r.p4, &r.p5, &r.p6, &r.p7};
}

std::array<uint32_t, kParameterCount> Parameters(const EventRecord& r) {
    return {r.p1, r.p2, r.p3, r.p4, r.p5, r.p6, r.p7};
}

}  // namespace

// Decodes each record and re-encodes it through push_back, so the copy's blocks are packed afresh;
// reserve sizes only the block list.
RecordStore::RecordStore(const RecordStore& other) {
    reserve(other.size_);
    for (std::size_t i = 0; i < other.size_; ++i)
        push_back(other[i]);
}

RecordStore& RecordStore::operator=(const RecordStore& other) {
    if (this != &other) {
        // Building the copy first leaves *this unchanged if copying throws.
        RecordStore copy(other);
        *this = std::move(copy);
    }
    return *this;
}

RecordStore& RecordStore::operator=(std::span<const EventRecord> records) {
    // clear also releases the block list, so the new contents start in fresh blocks.
    clear();
    Append(records);
    return *this;
}

EventRecord RecordStore::operator[](std::size_t index) const {
    const Chunk& chunk = chunks_[index >> kChunkBits];
    const std::size_t local = index & kChunkMask;
    const Fixed& f = chunk.fixed[local];
    EventRecord r;
    r.time = f.time;
    r.stamp = f.stamp;
    r.handle = f.handle;
    r.type = f.type;
    r.ssrId = f.ssrId;
    r.length = f.packed & kLengthMask;
    const uint32_t stored = (f.packed >> kStoredShift) & 0x7F;
    // Bits above the seven zero flags belong to the offset, but the loop below tests only bits
    // 0-6.
    const uint32_t zeros = f.packed >> kZeroShift;
    const uint32_t* words =
        chunk.params.data() + chunk.groupBase[local >> kGroupBits] + (f.packed >> kOffsetShift);
    const auto params = Parameters(r);
    // Stored words are read in ascending k, the order Encode pushed them. Example: p1 = 5, p2 = 0,
    // others unused, length 300 gives stored 0b1, zeros 0b10 and words [5, 300]; the loop takes 5,
    // sets p2 to 0 and p3..p7 to kUnusedParameter.
    for (int k = 0; k < kParameterCount; ++k) {
        const uint32_t bit = 1u << k;
        *params[static_cast<std::size_t>(k)] = (stored & bit)  ? *words++
                                               : (zeros & bit) ? 0u
                                                               : kUnusedParameter;
    }
    // The long length is the word after the last stored parameter and replaces the 0 left in the
    // low byte.
    if (f.packed & kLongLength)
        r.length = *words;
    return r;
}

uint32_t RecordStore::p1(std::size_t index) const {
    const Chunk& chunk = chunks_[index >> kChunkBits];
    const std::size_t local = index & kChunkMask;
    const Fixed& f = chunk.fixed[local];
    // p1 is bit 0, so when stored it is the record's first word and no other bits need counting.
    if (((f.packed >> kStoredShift) & 1u) != 0)
        return chunk.params[chunk.groupBase[local >> kGroupBits] + (f.packed >> kOffsetShift)];
    return ((f.packed >> kZeroShift) & 1u) != 0 ? 0u : kUnusedParameter;
}

void RecordStore::Encode(Chunk& chunk, std::size_t local, const EventRecord& record) {
    // Relies on records arriving in order from local 0, so a group's first record sets the base to
    // the current end of the words.
    if ((local & ((std::size_t{1} << kGroupBits) - 1)) == 0)
        chunk.groupBase[local >> kGroupBits] = static_cast<uint32_t>(chunk.params.size());
    // Taken before this record's words are pushed, so it points at its first word.
    const uint32_t offset =
        static_cast<uint32_t>(chunk.params.size()) - chunk.groupBase[local >> kGroupBits];
    uint32_t stored = 0;
    uint32_t zeros = 0;
    const auto params = Parameters(record);
    for (int k = 0; k < kParameterCount; ++k) {
        const uint32_t value = params[static_cast<std::size_t>(k)];
        // Zero gets only a flag; kUnusedParameter gets neither flag; any other value takes a word.
        if (value == 0) {
            zeros |= 1u << k;
        } else if (value != kUnusedParameter) {
            stored |= 1u << k;
            chunk.params.push_back(value);
        }
    }
    uint32_t packed = (stored << kStoredShift) | (zeros << kZeroShift) | (offset << kOffsetShift);
    if (record.length > kLengthMask) {
        packed |= kLongLength;
        chunk.params.push_back(record.length);
    } else {
        packed |= record.length;
    }
    chunk.fixed[local] =
        Fixed{record.time, record.stamp, record.handle, record.type, record.ssrId, packed};
}

void RecordStore::push_back(const EventRecord& record) {
    const std::size_t local = size_ & kChunkMask;
    if (local == 0) {
        if (!chunks_.empty())
            chunks_.back().params.shrink_to_fit();  // the previous block is full
        Chunk chunk;
        // Entries are left uninitialized; only indices below size_ are read.
        chunk.fixed = std::make_unique_for_overwrite<Fixed[]>(kChunkSize);
        chunk.groupBase = std::make_unique_for_overwrite<uint32_t[]>(kGroups);
        chunks_.push_back(std::move(chunk));
    }
    Encode(chunks_.back(), local, record);
    ++size_;
}

void RecordStore::Append(std::span<const EventRecord> records) {
    for (const EventRecord& r : records)
        push_back(r);
}

void RecordStore::resize(std::size_t count) {
    // count == size_ also lands here and only reserves.
    if (count >= size_) {
        reserve(count);
        const EventRecord blank;
        while (size_ < count)
            push_back(blank);
        return;
    }
    // Keep the first `count` records: the last kept block loses its tail.
    const std::size_t keepChunks = (count + kChunkMask) >> kChunkBits;
    chunks_.resize(keepChunks);
    if ((count & kChunkMask) != 0) {
        Chunk& last = chunks_.back();
        std::vector<EventRecord> kept;
        const std::size_t first = (keepChunks - 1) << kChunkBits;
        // Decoded before the words are cleared, since decoding reads them.
        for (std::size_t i = first; i < count; ++i)
            kept.push_back((*this)[i]);
        last.params.clear();
        for (std::size_t i = 0; i < kept.size(); ++i)
            Encode(last, i, kept[i]);
    }
    size_ = count;
}

void RecordStore::reserve(std::size_t count) {
    // Rounded up to whole blocks.
    chunks_.reserve((count + kChunkMask) >> kChunkBits);
}

void RecordStore::clear() {
    chunks_.clear();
    chunks_.shrink_to_fit();
    size_ = 0;
}

void RecordStore::Set(std::size_t index, const EventRecord& record) {
    Chunk& chunk = chunks_[index >> kChunkBits];
    const std::size_t local = index & kChunkMask;
    const uint32_t oldPacked = chunk.fixed[local].packed;
    // Same side-table words in number: the record is written where it stands.
    const auto wordsOf = [](uint32_t packed) {
        return std::popcount((packed >> kStoredShift) & 0x7F) + ((packed & kLongLength) ? 1 : 0);
    };
    // A one-record scratch block shows how many words the new record needs; its offset bits come
    // out 0.
    Chunk scratch;
    scratch.fixed = std::make_unique_for_overwrite<Fixed[]>(1);
    scratch.groupBase = std::make_unique_for_overwrite<uint32_t[]>(1);
    Encode(scratch, 0, record);
    // Only the word count matters: an old record storing p1 and a new one storing p3 both take one
    // word, and decoding follows the new mask.
    if (wordsOf(scratch.fixed[0].packed) != wordsOf(oldPacked)) {
        ReencodeChunk(index >> kChunkBits, index, record);
        return;
    }
    const uint32_t at = chunk.groupBase[local >> kGroupBits] + (oldPacked >> kOffsetShift);
    std::copy(scratch.params.begin(), scratch.params.end(),
              chunk.params.begin() + static_cast<std::ptrdiff_t>(at));
    const uint32_t offsetMask = ~0u << kOffsetShift;
    chunk.fixed[local] = scratch.fixed[0];
    // Keeps the old offset, since scratch's offset is relative to its own empty words.
    chunk.fixed[local].packed = (scratch.fixed[0].packed & ~offsetMask) | (oldPacked & offsetMask);
}

// A record's side-table words may change in number, so its whole block is
// written again; records are rarely replaced after decoding.
void RecordStore::ReencodeChunk(std::size_t chunkIndex,
                                std::size_t index,
                                const EventRecord& record) {
    const std::size_t first = chunkIndex << kChunkBits;
    // The last block may be only partly filled.
    const std::size_t last = std::min(size_, first + kChunkSize);
    std::vector<EventRecord> block;
    block.reserve(last - first);
    for (std::size_t i = first; i < last; ++i)
        block.push_back(i == index ? record : (*this)[i]);
    Chunk& chunk = chunks_[chunkIndex];
    chunk.params.clear();
    for (std::size_t i = 0; i < block.size(); ++i)
        Encode(chunk, i, block[i]);
}

std::size_t RecordStore::FirstAtOrAfter(double t, std::size_t count) const {
    std::size_t lo = 0;
    // Lower-bound binary search. Example: with times 1, 2, 2, 5, t 2 gives 1 and t 6 gives 4;
    // count 0 gives 0.
    std::size_t hi = std::min(count, size_);
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (time(mid) < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

std::size_t RecordStore::MemoryBytes() const {
    // Counts each block's full fixed and base arrays whether filled or not (16384 × 24 + 256 × 4
    // bytes), plus word capacity; the store object itself is not included.
    std::size_t bytes = chunks_.capacity() * sizeof(Chunk);
    for (const Chunk& c : chunks_)
        bytes += kChunkSize * sizeof(Fixed) + kGroups * sizeof(uint32_t) +
                 c.params.capacity() * sizeof(uint32_t);
    return bytes;
}

// Compares decoded records, so stores with different block layouts or capacities can still be
// equal.
bool RecordStore::operator==(const RecordStore& other) const {
    if (size_ != other.size_)
        return false;
    for (std::size_t i = 0; i < size_; ++i) {
        if ((*this)[i] != other[i])
            return false;
    }
    return true;
}

}  // namespace kvo
