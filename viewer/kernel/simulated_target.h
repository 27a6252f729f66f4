#pragma once
// An in-process target: a sparse memory image and a symbol table behind the
// TargetPort interface. Tests drive the kernel model with it, and the
// substitute plug-in serves it over the command channel. Host-side helpers
// (Poke/Peek) edit the image without counting as target requests.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/kernel/target_port.h"

namespace kvo {

class SimulatedTarget : public TargetPort {
  public:
    // Largest single memory segment; keeps a bad layout from exhausting memory.
    static constexpr uint32_t kMaxSegmentBytes = 64u << 20;

    struct WriteRequest {
        uint32_t address = 0;
        std::vector<uint8_t> bytes;
    };

    // TargetPort
    bool IsUp() const override;
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override;
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override;
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override;

    // Maps `size` zero bytes at `base`. Overlapping an existing segment or a
    // size beyond kMaxSegmentBytes is refused.
    bool AddMemory(uint32_t base, uint32_t size);
    // Symbols; redefining replaces.
    void DefineSymbol(const std::string& name, uint32_t address, uint32_t size = 4);
    void RemoveSymbol(const std::string& name);
    bool HasSymbol(const std::string& name) const;
    std::optional<TargetSymbol> Symbol(const std::string& name) const;
    std::vector<std::string> SymbolNames() const;

    // Host-side access to the image (no request counted). False when any
    // byte lies outside mapped memory; nothing is written then.
    bool Poke(uint32_t address, std::span<const uint8_t> bytes);
    bool PokeU8(uint32_t address, uint8_t value);
    bool PokeU16(uint32_t address, uint16_t value);
    bool PokeU32(uint32_t address, uint32_t value);
    bool Peek(uint32_t address, std::span<uint8_t> destination) const;
    uint32_t PeekU32(uint32_t address) const;  // 0 when unmapped
    uint16_t PeekU16(uint32_t address) const;
    uint8_t PeekU8(uint32_t address) const;

    // Channel state and failure injection.
    void SetUp(bool up);
    // Reads touching [address, address+size) fail from now on.
    void FailReadsAt(uint32_t address, uint32_t size);

    // Request accounting, for tests.
    uint32_t ReadRequests() const;
    uint32_t LookUpRequests() const;
    std::vector<WriteRequest> Writes() const;
    void ClearRequestLog();

  private:
    bool CopyOut(uint32_t address, std::span<uint8_t> destination) const;
    bool CopyIn(uint32_t address, std::span<const uint8_t> source);
    // Segment holding [address, address+size), or null.
    const std::vector<uint8_t>* SegmentFor(uint32_t address, uint32_t size, uint32_t* offset) const;

    mutable std::mutex mutex_;
    bool up_ = true;
    std::map<uint32_t, std::vector<uint8_t>> segments_;
    std::map<std::string, TargetSymbol> symbols_;
    std::vector<std::pair<uint32_t, uint32_t>> failing_;
    uint32_t readRequests_ = 0;
    uint32_t lookUpRequests_ = 0;
    std::vector<WriteRequest> writes_;
};

}  // namespace kvo
