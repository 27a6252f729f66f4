#pragma once
// TargetAccess: the only path for target reads, symbol look-ups and writes of
// 1 to 4 bytes. Guards the addresses a corrupt pointer typically holds and
// turns every failure into zeros or a missing symbol, so that callers notice
// an unreachable target by their zero checks.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/target_port.h"

namespace kvo {

class TargetAccess {
  public:
    static constexpr uint32_t kReadTimeoutMs = 1000;
    static constexpr uint32_t kWriteTimeoutMs = 200;
    static constexpr uint32_t kSymbolTimeoutMs = 200;
    // Low half: the default memory space; high half: the alternate one.
    static constexpr uint32_t kMemorySpace = 0x00010000;
    // The fill pattern of uninitialised pointers; never worth a request.
    static constexpr uint32_t kUninitialisedPointer = 0xCDCDCDCD;

    explicit TargetAccess(TargetPort* port = nullptr) : port_(port) {}

    // The port may be swapped (channel started or stopped) while another
    // thread reads; the port itself serialises its requests.
    void SetPort(TargetPort* port) { port_.store(port); }
    TargetPort* Port() const { return port_.load(); }
    bool Guarded() const { return guard_ != 0; }
    uint32_t MemorySpace() const { return kMemorySpace; }

    // Zero-fills the destination and requests it. Refused (false) for guarded
    // addresses and empty sizes; otherwise true even when the request failed:
    // the zeros then stand for the missing data.
    bool readMemory(std::span<uint8_t> destination, uint32_t address);
    // As readMemory, but true only when the data actually arrived (for
    // callers that must stop on a failed read, such as the stack scanner).
    bool readMemoryChecked(std::span<uint8_t> destination, uint32_t address);
    // Little-endian word of the target (0 when unreadable).
    uint32_t readWord(uint32_t address);

    // A NUL-terminated text of at most `capacity` - 1 characters, read four
    // bytes at a time. Guarded addresses give an empty text.
    std::string readString(uint32_t address, uint32_t capacity);

    // Writes 1, 2 or 4 bytes (3 is split into 2 + 1). Refused for guarded
    // addresses 0 and 0xFFFFFFFF and sizes outside 1..4.
    bool writeValue(std::span<const uint8_t> source, uint32_t address);
    bool writeWord(uint32_t address, uint32_t value, uint32_t width);

    // Looks the symbol up and reads `width` bytes (at most 4, 3 taken as 2)
    // of it into the record's value. False when the symbol is missing (the
    // record then holds value 0 and address 0).
    bool findSymbol(const std::string& name, SymbolRecord& record, int32_t width);
    uint32_t symbolWord(const std::string& name);
    uint32_t symbolHalf(const std::string& name);
    uint32_t symbolByte(const std::string& name);

  private:
    bool IsGuardedRead(uint32_t address) const;

    std::atomic<TargetPort*> port_;
    uint32_t guard_ = 1;
};

}  // namespace kvo
