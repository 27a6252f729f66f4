#pragma once
// The one door to a live target. TargetAccess forwards each of its requests
// here; the live link implements it over the shared-memory command channel,
// and SimulatedTarget implements it in process for tests and the substitute
// plug-in. Every call is synchronous and may come from the user-interface
// thread or the stack scanner concurrently: implementations serialise
// requests themselves.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kvo {

// A symbol the target knows: its address and, when the peer can tell, its
// size in bytes (0 when unknown; the command channel never reports it).
struct TargetSymbol {
    uint32_t address = 0;
    uint32_t size = 0;
};

class TargetPort {
  public:
    virtual ~TargetPort() = default;

    // True while requests can reach the target (channel up, peer present).
    virtual bool IsUp() const = 0;

    // Reads destination.size() bytes at `address`. `memorySpace` 0 is the
    // default memory space, anything else the alternate one. Returns false
    // when the peer failed or did not answer within `timeoutMs`; the
    // destination's contents are then undefined (callers zero-fill first).
    virtual bool Read(uint32_t address,
                      std::span<uint8_t> destination,
                      uint32_t memorySpace,
                      uint32_t timeoutMs) = 0;

    // Writes 1 to 4 bytes at `address` in the default memory space. Larger
    // spans are refused (false).
    virtual bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) = 0;

    // Looks up a symbol by name (at most 78 characters are significant).
    // Empty when the target does not know it or the peer did not answer.
    virtual std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) = 0;
};

}  // namespace kvo
