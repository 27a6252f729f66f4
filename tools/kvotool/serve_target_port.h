#pragma once
// The served target as the channel sees it: forwards every request to the
// simulated target and logs what a user of the substitute plug-in wants to
// see: each write (by symbol name where one starts there, so the viewer's
// handshake on tl_ready and its event-mask writes show), the first look-up of
// each symbol name with its answer, and request counts.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tools/kvotool/serve_log.h"
#include "viewer/kernel/simulated_target.h"

namespace kvo::tool {

class ServedTargetPort : public TargetPort {
  public:
    // Both must outlive the port. The target's symbols are read once here.
    ServedTargetPort(SimulatedTarget& target, ServeLog& log);

    bool IsUp() const override;
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override;
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override;
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override;

    uint64_t Reads() const { return reads_.load(); }
    uint64_t LookUps() const { return lookUps_.load(); }
    uint64_t Writes() const { return writes_.load(); }

  private:
    SimulatedTarget& target_;
    ServeLog& log_;
    std::map<uint32_t, std::string> names_;  // address -> first symbol there
    std::mutex seenMutex_;
    std::set<std::string> seen_;  // names looked up so far
    std::atomic<uint64_t> reads_{0};
    std::atomic<uint64_t> lookUps_{0};
    std::atomic<uint64_t> writes_{0};
};

}  // namespace kvo::tool
