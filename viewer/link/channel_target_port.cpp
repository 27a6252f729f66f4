/*
 * Implements TargetPort on top of CommandChannel. Each call first resolves the channel, then maps
 * the request onto one channel operation: a ping for IsUp, one or more payload-sized read requests
 * for Read, a single small write for Write, or a symbol request for LookUp. Any failure ends in
 * false or nullopt and is never retried.
 */
#include "viewer/link/channel_target_port.h"

#include <algorithm>

#include "viewer/link/link_thread.h"

namespace kvo {

ChannelTargetPort::ChannelTargetPort() = default;

ChannelTargetPort::ChannelTargetPort(std::shared_ptr<CommandChannel> channel)
    : fixed_(std::move(channel)) {}

std::shared_ptr<CommandChannel> ChannelTargetPort::Channel() const {
    // A fixed channel always wins. Otherwise the current link is looked up again at every call, so
    // a link started or replaced after construction is picked up.
    return fixed_ ? fixed_ : CurrentChannel();
}

bool ChannelTargetPort::IsUp() const {
    const std::shared_ptr<CommandChannel> channel = Channel();
    // Up means a ping was answered with status done within kPingTimeoutMs.
    return channel && channel->SendCommand(kCommandPing, kPingTimeoutMs);
}

bool ChannelTargetPort::Read(uint32_t address,
                             std::span<uint8_t> destination,
                             uint32_t memorySpace,
                             uint32_t timeoutMs) {
    const std::shared_ptr<CommandChannel> channel = Channel();
    if (!channel)
        return false;
    // One request carries at most a payload; a larger read (a big handle or
    // task table) goes out in pieces, each with the read's time-out.
    for (std::size_t done = 0; done < destination.size(); done += kPayloadSize) {
        // For example, 25000 bytes at A go out as 10000 at A, 10000 at A+10000 and 5000 at
        // A+20000. The total wait can reach three times timeoutMs. An empty destination sends
        // nothing and returns true.
        const std::size_t size = std::min<std::size_t>(destination.size() - done, kPayloadSize);
        // The first failed piece stops the read; earlier pieces stay in the destination.
        if (!channel->RequestData(destination.data() + done, memorySpace != 0,
                                  address + static_cast<uint32_t>(done),
                                  static_cast<uint32_t>(size), timeoutMs))
            return false;
    }
    return true;
}

bool ChannelTargetPort::Write(uint32_t address,
                              std::span<const uint8_t> source,
                              uint32_t timeoutMs) {
    const std::shared_ptr<CommandChannel> channel = Channel();
    // Sizes 0 and above kMaxWriteBytes are refused before any request is sent.
    if (!channel || source.empty() || source.size() > kMaxWriteBytes)
        return false;
    return channel->WriteData(source.data(), address, static_cast<uint32_t>(source.size()),
                              timeoutMs);
}

std::optional<TargetSymbol> ChannelTargetPort::LookUp(const std::string& name, uint32_t timeoutMs) {
    const std::shared_ptr<CommandChannel> channel = Channel();
    if (!channel)
        return std::nullopt;
    uint32_t address = 0;
    if (!channel->RequestSymbol(name, &address, timeoutMs))
        return std::nullopt;
    return TargetSymbol{address, 0};
}

TargetPort* StartViewerLink() {
    // Runs on every call; only the first call constructs the port below.
    StartLink(kViewerSuffix, LinkRole::kClient, 0, 1);
    static ChannelTargetPort port;
    return &port;
}

}  // namespace kvo
