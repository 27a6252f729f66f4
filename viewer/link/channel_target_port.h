#pragma once
// TargetPort over the command channel: what TargetAccess uses in live mode.
// Without a channel every request fails, so reads yield the caller's zeros
// and symbols count as missing.

#include <functional>
#include <memory>

#include "viewer/kernel/target_port.h"
#include "viewer/link/command_channel.h"

namespace kvo {

class ChannelTargetPort : public TargetPort {
  public:
    // Uses the process's current link (CurrentChannel) at each request.
    ChannelTargetPort();
    // Uses the given channel (tests, tools with a private channel).
    explicit ChannelTargetPort(std::shared_ptr<CommandChannel> channel);

    bool IsUp() const override;
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override;
    bool Write(uint32_t address, std::span<const uint8_t> source, uint32_t timeoutMs) override;
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override;

  private:
    std::shared_ptr<CommandChannel> Channel() const;

    std::shared_ptr<CommandChannel> fixed_;
};

// The kernel model's channel hook: starts the viewer's link (suffix
// "RudProcess", client role, memory spaces 0 and 1) unless one runs, and
// returns the process-wide port over the current link.
TargetPort* StartViewerLink();

}  // namespace kvo
