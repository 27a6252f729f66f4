/*
 * Implements the simulated target as a map of non-overlapping memory segments keyed by base
 * address, a symbol map, a list of read ranges made to fail, and request counters, all guarded by
 * one mutex. Target requests (Read, Write, LookUp) check the up flag and are counted or logged.
 * The host helpers Poke and Peek reach the same image through CopyIn and CopyOut without being
 * counted. A transfer succeeds only when its whole byte range lies inside one segment, so a range
 * spanning two adjacent segments fails.
 */
#include "viewer/kernel/simulated_target.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "viewer/platform/byte_order.h"

namespace kvo {

namespace {

// Tests whether the half-open ranges [a, a+aSize) and [b, b+bSize) share a byte. The 64-bit sums
// keep a range that ends at the top of the address space from wrapping. Example: a=0x100 with size
// 8 and b=0x108 do not overlap.
bool Overlaps(uint64_t a, uint64_t aSize, uint64_t b, uint64_t bSize) {
    return a < b + bSize && b < a + aSize;
}

}  // namespace

bool SimulatedTarget::IsUp() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return up_;
}

bool SimulatedTarget::Read(uint32_t address,
                           std::span<uint8_t> destination,
                           uint32_t /*memorySpace*/,
                           uint32_t /*timeoutMs*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++readRequests_;
    if (!up_)
        return false;
    // A read touching any failing range fails as a whole, before any byte is copied.
    for (const auto& [base, size] : failing_) {
        if (Overlaps(address, destination.size(), base, size))
            return false;
    }
    return CopyOut(address, destination);
}

bool SimulatedTarget::Write(uint32_t address,
                            std::span<const uint8_t> source,
                            uint32_t /*timeoutMs*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only writes of 1 to 4 bytes are accepted. An accepted write is logged even if CopyIn then
    // finds the address unmapped.
    if (!up_ || source.empty() || source.size() > 4)
        return false;
    writes_.push_back({address, std::vector<uint8_t>(source.begin(), source.end())});
    return CopyIn(address, source);
}

std::optional<TargetSymbol> SimulatedTarget::LookUp(const std::string& name,
                                                    uint32_t /*timeoutMs*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++lookUpRequests_;
    if (!up_)
        return std::nullopt;
    // The channel carries at most 78 characters of a name.
    const auto it = symbols_.find(name.substr(0, 78));
    if (it == symbols_.end())
        return std::nullopt;
    return it->second;
}

bool SimulatedTarget::AddMemory(uint32_t base, uint32_t size) {
    if (size == 0 || size > kMaxSegmentBytes)
        return false;
    // Rejects a segment whose end would pass 2^32, e.g. base 0xFFFFF000 with size 0x2000.
    if (static_cast<uint64_t>(base) + size > 0x100000000ull)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [b, bytes] : segments_) {
        if (Overlaps(base, size, b, bytes.size()))
            return false;
    }
    // The bytes start zeroed, and segments are never merged, even when they are adjacent.
    segments_.emplace(base, std::vector<uint8_t>(size, 0));
    return true;
}

void SimulatedTarget::DefineSymbol(const std::string& name, uint32_t address, uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    // operator[] inserts or replaces, so redefining a name overwrites its address and size.
    symbols_[name] = TargetSymbol{address, size};
}

void SimulatedTarget::RemoveSymbol(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    symbols_.erase(name);
}

bool SimulatedTarget::HasSymbol(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return symbols_.count(name) != 0;
}

std::optional<TargetSymbol> SimulatedTarget::Symbol(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = symbols_.find(name);
    if (it == symbols_.end())
        return std::nullopt;
    return it->second;
}

std::vector<std::string> SimulatedTarget::SymbolNames() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    names.reserve(symbols_.size());
    for (const auto& entry : symbols_)
        names.push_back(entry.first);
    return names;
}

bool SimulatedTarget::Poke(uint32_t address, std::span<const uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    return CopyIn(address, bytes);
}

bool SimulatedTarget::PokeU8(uint32_t address, uint8_t value) {
    return Poke(address, std::span<const uint8_t>(&value, 1));
}

bool SimulatedTarget::PokeU16(uint32_t address, uint16_t value) {
    uint8_t bytes[2];
    StoreLe16(bytes, value);
    return Poke(address, bytes);
}

bool SimulatedTarget::PokeU32(uint32_t address, uint32_t value) {
    uint8_t bytes[4];
    StoreLe32(bytes, value);
    return Poke(address, bytes);
}

bool SimulatedTarget::Peek(uint32_t address, std::span<uint8_t> destination) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return CopyOut(address, destination);
}

uint32_t SimulatedTarget::PeekU32(uint32_t address) const {
    // A failed Peek also yields 0, so a mapped word holding 0 and an unmapped address read alike.
    uint8_t bytes[4] = {};
    return Peek(address, bytes) ? LoadLe32(bytes) : 0;
}

uint16_t SimulatedTarget::PeekU16(uint32_t address) const {
    uint8_t bytes[2] = {};
    return Peek(address, bytes) ? LoadLe16(bytes) : 0;
}

uint8_t SimulatedTarget::PeekU8(uint32_t address) const {
    uint8_t byte = 0;
    return Peek(address, std::span<uint8_t>(&byte, 1)) ? byte : 0;
}

void SimulatedTarget::SetUp(bool up) {
    std::lock_guard<std::mutex> lock(mutex_);
    up_ = up;
}

void SimulatedTarget::FailReadsAt(uint32_t address, uint32_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_.emplace_back(address, size);
}

uint32_t SimulatedTarget::ReadRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return readRequests_;
}

uint32_t SimulatedTarget::LookUpRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lookUpRequests_;
}

std::vector<SimulatedTarget::WriteRequest> SimulatedTarget::Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

void SimulatedTarget::ClearRequestLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    readRequests_ = 0;
    lookUpRequests_ = 0;
    writes_.clear();
}

const std::vector<uint8_t>* SimulatedTarget::SegmentFor(uint32_t address,
                                                        uint32_t size,
                                                        uint32_t* offset) const {
    // upper_bound finds the first segment starting after address, and the segment before it is the
    // only one that can contain address. Example: with segments at 0x1000 (size 0x100) and 0x2000,
    // address 0x1080 with size 8 picks 0x1000 at offset 0x80, and the range fits.
    auto it = segments_.upper_bound(address);
    if (it == segments_.begin())
        return nullptr;
    --it;
    // The 64-bit arithmetic keeps start + size from wrapping when the range would run off the
    // segment's end.
    const uint64_t start = static_cast<uint64_t>(address) - it->first;
    if (start + size > it->second.size())
        return nullptr;
    *offset = static_cast<uint32_t>(start);
    return &it->second;
}

bool SimulatedTarget::CopyOut(uint32_t address, std::span<uint8_t> destination) const {
    if (destination.empty())
        return true;
    // A transfer this long cannot fit in any segment. Refusing it also keeps the size cast to
    // uint32_t exact.
    if (destination.size() > kMaxSegmentBytes)
        return false;
    uint32_t offset = 0;
    const auto* segment = SegmentFor(address, static_cast<uint32_t>(destination.size()), &offset);
    if (segment == nullptr)
        return false;
    std::memcpy(destination.data(), segment->data() + offset, destination.size());
    return true;
}

bool SimulatedTarget::CopyIn(uint32_t address, std::span<const uint8_t> source) {
    if (source.empty())
        return true;
    if (source.size() > kMaxSegmentBytes)
        return false;
    uint32_t offset = 0;
    if (SegmentFor(address, static_cast<uint32_t>(source.size()), &offset) == nullptr) {
        return false;
    }
    // Looks the segment up again to get a mutable reference, since SegmentFor returns a const
    // pointer. The callers hold the mutex, so the same segment is found.
    auto it = std::prev(segments_.upper_bound(address));
    std::memcpy(it->second.data() + offset, source.data(), source.size());
    return true;
}

}  // namespace kvo
