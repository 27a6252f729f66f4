#pragma once
// The viewer's side for the bridge tests: private channel names, and the
// kernel model's live start-up run over the channel of a suffix.

#include <cstdint>
#include <string>

#include "viewer/kernel/kernel_config_record.h"
#include "viewer/link/command_channel.h"
#include "viewer/platform/notifier.h"

namespace kvo::test {

inline constexpr uint32_t kProcessStartMs = 10000;

// A channel suffix no other test or process uses; its lock is suffix + "Lock".
std::string UniqueSuffix(const std::string& stem);
ChannelOptions ClientOptions(const std::string& suffix, Notifier* notifier);

struct StartUpResult {
    bool ok = false;
    uint32_t kernelVersion = 0;
    KernelConfigRecord record;
};

// CheckTarget over a client link to `suffix`; the link is stopped afterwards.
StartUpResult ViewerStartUp(const std::string& suffix);

}  // namespace kvo::test
