/*
 * Turns the 4044-byte record into typed fields and back, always little-endian at fixed offsets. A
 * SymbolRecord is four 32-bit words followed by two 16-bit halves, and a PoolDescriptor is three
 * such records placed back to back. Every setter checks the bounds, so a field that would run past
 * the record is skipped rather than partly written. ResetCaptureFields restores only the
 * per-capture words and leaves symbols, pools and configuration words as loaded.
 */
#include "viewer/kernel/kernel_config_record.h"

#include <algorithm>
#include <cstring>

#include "viewer/platform/byte_order.h"

namespace kvo {

// The caller must supply 20 readable bytes, and the fields are read in the same order that Store
// writes them.
SymbolRecord SymbolRecord::Load(const uint8_t* bytes) {
    SymbolRecord r;
    r.value = LoadLe32(bytes);
    r.address = LoadLe32(bytes + 4);
    r.spare = LoadLe32(bytes + 8);
    r.width = LoadLe32(bytes + 12);
    r.memorySpace = LoadLe16(bytes + 16);
    r.spare2 = LoadLe16(bytes + 18);
    return r;
}

void SymbolRecord::Store(uint8_t* bytes) const {
    StoreLe32(bytes, value);
    StoreLe32(bytes + 4, address);
    StoreLe32(bytes + 8, spare);
    StoreLe32(bytes + 12, width);
    StoreLe16(bytes + 16, memorySpace);
    StoreLe16(bytes + 18, spare2);
}

PoolDescriptor PoolDescriptor::Load(const uint8_t* bytes) {
    PoolDescriptor p;
    p.first = SymbolRecord::Load(bytes);
    // The next record starts at byte 20 and the last at byte 40, giving 60 bytes in all.
    p.next = SymbolRecord::Load(bytes + SymbolRecord::kSize);
    p.last = SymbolRecord::Load(bytes + 2 * SymbolRecord::kSize);
    return p;
}

void PoolDescriptor::Store(uint8_t* bytes) const {
    first.Store(bytes);
    next.Store(bytes + SymbolRecord::kSize);
    last.Store(bytes + 2 * SymbolRecord::kSize);
}

void KernelConfigRecord::LoadFrom(std::span<const uint8_t> data) {
    const std::size_t n = std::min(data.size(), kSize);
    // The n > 0 guard keeps memcpy from being handed the pointer of an empty span.
    if (n > 0)
        std::memcpy(bytes_.data(), data.data(), n);
}

void KernelConfigRecord::ResetCaptureFields() {
    // These words start each capture at 0, and the capture flags and words are cleared just after
    // them.
    static constexpr uint32_t kZeroed[] = {
        kHandlesRead, kCurrentValuesRead,     kTaskRecordsRead,          kReserved5B8,
        kReserved5BC, kMemoryMapState,        kServiceNameState,         kStateWord5E8,
        kRegionCount, kPoolDescriptorsLoaded, kControlBlockTablesLoaded, kLsrTableRead,
    };
    for (uint32_t offset : kZeroed)
        SetWord(offset, 0);
    for (uint32_t i = 0; i < 4; ++i) {
        SetCaptureStateFlag(i, 0);
        SetCaptureStateWord(i, 0);
    }
    // These four words start at 1 rather than 0, and none of them is in the zeroed list.
    SetWord(kStateWord5EC, 1);
    SetWord(kStateWord5F0, 1);
    SetWord(kStateWord5F4, 1);
    SetWord(kRecheck, 1);
}

uint32_t KernelConfigRecord::Word(uint32_t offset) const {
    return ReadLe32At(bytes_, offset);
}

void KernelConfigRecord::SetWord(uint32_t offset, uint32_t value) {
    // The check is written as a subtraction so that offset + 4 can never overflow. For example,
    // offset 4040 passes and writes bytes 4040..4043, while offset 4042 leaves only 2 bytes and is
    // skipped.
    if (offset > kSize || kSize - offset < 4)
        return;
    StoreLe32(bytes_.data() + offset, value);
}

uint16_t KernelConfigRecord::Half(uint32_t offset) const {
    return ReadLe16At(bytes_, offset);
}

void KernelConfigRecord::SetHalf(uint32_t offset, uint16_t value) {
    if (offset > kSize || kSize - offset < 2)
        return;
    StoreLe16(bytes_.data() + offset, value);
}

SymbolRecord KernelConfigRecord::Symbol(uint32_t offset) const {
    if (offset > kSize || kSize - offset < SymbolRecord::kSize)
        return {};
    return SymbolRecord::Load(bytes_.data() + offset);
}

void KernelConfigRecord::SetSymbol(uint32_t offset, const SymbolRecord& record) {
    if (offset > kSize || kSize - offset < SymbolRecord::kSize)
        return;
    record.Store(bytes_.data() + offset);
}

PoolDescriptor KernelConfigRecord::Pool(uint32_t offset) const {
    if (offset > kSize || kSize - offset < PoolDescriptor::kSize)
        return {};
    return PoolDescriptor::Load(bytes_.data() + offset);
}

void KernelConfigRecord::SetPool(uint32_t offset, const PoolDescriptor& pool) {
    if (offset > kSize || kSize - offset < PoolDescriptor::kSize)
        return;
    pool.Store(bytes_.data() + offset);
}

uint32_t KernelConfigRecord::ConfigWord(uint32_t index) const {
    if (index >= kConfigWordCount)
        return 0;
    // Index 48 maps to 0x624 + 192 = 0x6E4, the last word before kReserved6E8.
    return Word(kConfigWords + 4 * index);
}

void KernelConfigRecord::SetConfigWord(uint32_t index, uint32_t value) {
    if (index >= kConfigWordCount)
        return;
    SetWord(kConfigWords + 4 * index, value);
}

uint32_t KernelConfigRecord::CaptureStateFlag(uint32_t index) const {
    // Indexes 0..3 cover 0x5C8..0x5D4, and any other index reads 0.
    return index < 4 ? Word(kCaptureStateFlags + 4 * index) : 0;
}

void KernelConfigRecord::SetCaptureStateFlag(uint32_t index, uint32_t value) {
    if (index < 4)
        SetWord(kCaptureStateFlags + 4 * index, value);
}

uint32_t KernelConfigRecord::CaptureStateWord(uint32_t index) const {
    return index < 4 ? Word(kCaptureStateWords + 4 * index) : 0;
}

void KernelConfigRecord::SetCaptureStateWord(uint32_t index, uint32_t value) {
    if (index < 4)
        SetWord(kCaptureStateWords + 4 * index, value);
}

std::span<const uint8_t> KernelConfigRecord::ErrorWindowState() const {
    // The span runs from 1772 for 1228 bytes, so it ends exactly at byte 3000, the old record
    // size.
    return std::span<const uint8_t>(bytes_).subspan(kErrorWindowState, kErrorWindowStateSize);
}

std::span<uint8_t> KernelConfigRecord::MutableErrorWindowState() {
    return std::span<uint8_t>(bytes_).subspan(kErrorWindowState, kErrorWindowStateSize);
}

}  // namespace kvo
