#pragma once
// RecordStore: the decoded records of a capture in compact form. Each record
// keeps 24 bytes for what every record has (time, stamp, handle, kind, service
// id) and puts its parameters in a side table only when they are other than 0
// or kUnusedParameter, so a big capture costs less than half of an array of
// EventRecord. Records come back exactly as they went in.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "viewer/capture/event_record.h"

namespace kvo {

class RecordStore {
  public:
    class const_iterator;

    RecordStore() = default;
    RecordStore(std::initializer_list<EventRecord> records) { Append(records); }
    RecordStore(const RecordStore& other);
    RecordStore& operator=(const RecordStore& other);
    RecordStore(RecordStore&& other) noexcept
        : chunks_(std::move(other.chunks_)), size_(std::exchange(other.size_, 0)) {}
    RecordStore& operator=(RecordStore&& other) noexcept {
        chunks_ = std::move(other.chunks_);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    ~RecordStore() = default;

    RecordStore& operator=(std::span<const EventRecord> records);
    RecordStore& operator=(const std::vector<EventRecord>& records) {
        return *this = std::span<const EventRecord>(records);
    }
    RecordStore& operator=(std::initializer_list<EventRecord> records) {
        return *this = std::span<const EventRecord>(records.begin(), records.size());
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The whole record; index must be below size().
    EventRecord operator[](std::size_t index) const;
    EventRecord front() const { return (*this)[0]; }
    EventRecord back() const { return (*this)[size_ - 1]; }

    // Single fields without rebuilding the record, for hot paths.
    double time(std::size_t index) const { return At(index).time; }
    uint16_t type(std::size_t index) const { return At(index).type; }
    uint32_t handle(std::size_t index) const { return At(index).handle; }
    uint32_t p1(std::size_t index) const;
    // First index in [0, count) whose time is not below t (count when none);
    // the times must be in order there.
    std::size_t FirstAtOrAfter(double t, std::size_t count) const;

    void push_back(const EventRecord& record);
    void Append(std::span<const EventRecord> records);
    // Grows with default records or drops records from the end.
    void resize(std::size_t count);
    // Keeps room for `count` records without growing the record blocks.
    void reserve(std::size_t count);
    void clear();

    // Replaces one record in place.
    void Set(std::size_t index, const EventRecord& record);
    void SetTime(std::size_t index, double time) { At(index).time = time; }

    const_iterator begin() const;
    const_iterator end() const;

    // Bytes the store holds on the heap.
    std::size_t MemoryBytes() const;

    bool operator==(const RecordStore& other) const;

  private:
    static constexpr std::size_t kChunkBits = 14;
    static constexpr std::size_t kChunkSize = std::size_t{1} << kChunkBits;
    static constexpr std::size_t kChunkMask = kChunkSize - 1;
    static constexpr std::size_t kGroupBits = 6;  // records per offset base
    static constexpr std::size_t kGroups = kChunkSize >> kGroupBits;

    // The part every record has. `packed`: bits 0-7 length, 8-14 which of
    // p1..p7 sit in the side table, 15 the length sits there too (after the
    // parameters), 16-22 which of the others are 0 (else kUnusedParameter),
    // 23-31 offset of the record's words from its group's base.
    struct Fixed {
        double time;
        uint32_t stamp;
        uint32_t handle;
        uint16_t type;
        uint16_t ssrId;
        uint32_t packed;
    };
    static_assert(sizeof(Fixed) == 24);

    struct Chunk {
        std::unique_ptr<Fixed[]> fixed;
        std::vector<uint32_t> params;
        std::unique_ptr<uint32_t[]> groupBase;
    };

    Fixed& At(std::size_t index) { return chunks_[index >> kChunkBits].fixed[index & kChunkMask]; }
    const Fixed& At(std::size_t index) const {
        return chunks_[index >> kChunkBits].fixed[index & kChunkMask];
    }
    void Encode(Chunk& chunk, std::size_t local, const EventRecord& record);
    void ReencodeChunk(std::size_t chunkIndex, std::size_t index, const EventRecord& record);

    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

// Walks the records in order, handing each out as a whole EventRecord.
class RecordStore::const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = EventRecord;
    using difference_type = std::ptrdiff_t;
    using reference = EventRecord;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const RecordStore* store, std::size_t index) : store_(store), index_(index) {}

    EventRecord operator*() const { return (*store_)[index_]; }
    EventRecord operator[](difference_type n) const {
        return (*store_)[index_ + static_cast<std::size_t>(n)];
    }
    const_iterator& operator++() {
        ++index_;
        return *this;
    }
    const_iterator operator++(int) {
        const_iterator old = *this;
        ++index_;
        return old;
    }
    const_iterator& operator--() {
        --index_;
        return *this;
    }
    const_iterator operator--(int) {
        const_iterator old = *this;
        --index_;
        return old;
    }
    const_iterator& operator+=(difference_type n) {
        index_ = static_cast<std::size_t>(static_cast<difference_type>(index_) + n);
        return *this;
    }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
        return static_cast<difference_type>(a.index_) - static_cast<difference_type>(b.index_);
    }
    bool operator==(const const_iterator& other) const { return index_ == other.index_; }
    auto operator<=>(const const_iterator& other) const { return index_ <=> other.index_; }

  private:
    const RecordStore* store_ = nullptr;
    std::size_t index_ = 0;
};

inline RecordStore::const_iterator RecordStore::begin() const {
    return {this, 0};
}
inline RecordStore::const_iterator RecordStore::end() const {
    return {this, size_};
}

}  // namespace kvo
