/*
 * Implements the target accessor. Every read zero-fills its buffer first and refuses guarded
 * addresses, so a refused or failed read leaves zeros behind. readWord, readString and findSymbol
 * are built on readMemory and turn those zeros into 0, a shorter text or a missing symbol. Writes
 * go straight to the port in the 1, 2 or 4 byte pieces it takes. The port pointer is loaded again
 * on each call, so a port swapped in or out between calls is picked up.
 */
#include "viewer/kernel/target_access.h"

#include <algorithm>
#include <array>

#include "viewer/platform/byte_order.h"

namespace kvo {

bool TargetAccess::IsGuardedRead(uint32_t address) const {
    // Besides null and all-ones, reads also refuse the uninitialised-pointer fill; writeValue and
    // readString check only the first two.
    return Guarded() &&
           (address == 0 || address == 0xFFFFFFFFu || address == kUninitialisedPointer);
}

bool TargetAccess::readMemory(std::span<uint8_t> destination, uint32_t address) {
    // Zeroing comes before the guard check, so even a refused read hands back zeros and never the
    // caller's old bytes.
    std::fill(destination.begin(), destination.end(), uint8_t{0});
    if (IsGuardedRead(address) || destination.empty())
        return false;
    // The checked result is dropped, so only a refusal makes readMemory false; a failed request
    // shows up as zeros.
    readMemoryChecked(destination, address);
    return true;
}

bool TargetAccess::readMemoryChecked(std::span<uint8_t> destination, uint32_t address) {
    std::fill(destination.begin(), destination.end(), uint8_t{0});
    if (IsGuardedRead(address) || destination.empty())
        return false;
    TargetPort* port = Port();
    if (port == nullptr)
        return false;
    if (!port->Read(address, destination, kMemorySpace & 0xFFFF, kReadTimeoutMs)) {
        // A half-delivered block must not pass for data.
        std::fill(destination.begin(), destination.end(), uint8_t{0});
        return false;
    }
    return true;
}

uint32_t TargetAccess::readWord(uint32_t address) {
    std::array<uint8_t, 4> bytes{};
    readMemory(bytes, address);
    // A guarded or unreadable address gives 0, since the buffer starts zeroed.
    return LoadLe32(bytes.data());
}

std::string TargetAccess::readString(uint32_t address, uint32_t capacity) {
    std::string text;
    if (capacity == 0)
        return text;
    if (Guarded() && (address == 0 || address == 0xFFFFFFFFu))
        return text;
    // One place is kept for the terminator: capacity 1 gives an empty text, and capacity 6 gives
    // at most five characters.
    const uint32_t maxChars = capacity - 1;
    text.reserve(std::min<uint32_t>(maxChars, 256));
    uint32_t at = address;
    while (text.size() < maxChars) {
        std::array<uint8_t, 4> chunk{};
        // A failed read leaves the chunk at zero, which ends the text there; an address holding
        // the uninitialised-pointer fill reads as zeros and gives an empty text.
        readMemory(chunk, at);
        for (uint8_t c : chunk) {
            if (c == 0)
                return text;
            text.push_back(static_cast<char>(c));
            if (text.size() >= maxChars)
                return text;
        }
        at += 4;
    }
    return text;
}

bool TargetAccess::writeValue(std::span<const uint8_t> source, uint32_t address) {
    if (Guarded() && (address == 0 || address == 0xFFFFFFFFu))
        return false;
    if (source.empty() || source.size() > 4)
        return false;
    TargetPort* port = Port();
    // Example: 3 bytes at 0x100 go out as 2 bytes at 0x100, then 1 byte at 0x102.
    if (source.size() == 3) {
        // The channel writes 1, 2 or 4 bytes only.
        if (port != nullptr) {
            port->Write(address, source.first(2), kWriteTimeoutMs);
            port->Write(address + 2, source.subspan(2, 1), kWriteTimeoutMs);
        }
        return true;
    }
    if (port != nullptr)
        port->Write(address, source, kWriteTimeoutMs);
    return true;
}

bool TargetAccess::writeWord(uint32_t address, uint32_t value, uint32_t width) {
    std::array<uint8_t, 4> bytes{};
    StoreLe32(bytes.data(), value);
    // The width takes the low bytes of the little-endian value: width 2 of 0x12345678 writes 0x78
    // then 0x56.
    if (width == 0 || width > 4)
        return false;
    return writeValue(std::span<const uint8_t>(bytes.data(), width), address);
}

bool TargetAccess::findSymbol(const std::string& name, SymbolRecord& record, int32_t width) {
    record.memorySpace = 0;
    record.address = 0;
    TargetPort* port = Port();
    if (port != nullptr) {
        if (const auto symbol = port->LookUp(name, kSymbolTimeoutMs)) {
            record.address = symbol->address;
            record.width = 4;
        }
    }
    if (record.address == 0) {
        record.value = 0;
        return false;
    }
    // A width above 4 reads 4 bytes and a width of 3 reads 2. A width of zero or less leaves the
    // record's width at 0 and returns false even though the symbol was found and its address is
    // set.
    int32_t size = std::min<int32_t>(width, 4);
    if (size == 3)
        size = 2;
    record.width = static_cast<uint32_t>(std::max<int32_t>(size, 0));
    record.value = 0;
    if (size <= 0)
        return false;
    std::array<uint8_t, 4> bytes{};
    const bool ok =
        readMemory(std::span<uint8_t>(bytes.data(), static_cast<size_t>(size)), record.address);
    record.value = LoadLe32(bytes.data());
    return ok;
}

uint32_t TargetAccess::symbolWord(const std::string& name) {
    SymbolRecord scratch;
    // A missing symbol gives 0, and so does a symbol whose address is guarded.
    return findSymbol(name, scratch, 4) ? scratch.value : 0;
}

uint32_t TargetAccess::symbolHalf(const std::string& name) {
    SymbolRecord scratch;
    return findSymbol(name, scratch, 2) ? scratch.value : 0;
}

uint32_t TargetAccess::symbolByte(const std::string& name) {
    SymbolRecord scratch;
    return findSymbol(name, scratch, 1) ? scratch.value : 0;
}

}  // namespace kvo
