#pragma once
// A kernel session for tests whose start-up asks for the channel: it starts
// the link with the given options and hands out the port.

#include <utility>

#include "kernel/kernel_session_double.h"
#include "viewer/kernel/target_port.h"
#include "viewer/link/link_thread.h"

namespace kvo::test {

class LinkStartingSession : public RecordingKernelSession {
  public:
    LinkStartingSession(ChannelOptions options, TargetPort& port)
        : options_(std::move(options)), port_(port) {}
    TargetPort* StartChannel() override {
        StartLink(options_);
        return &port_;
    }

  private:
    ChannelOptions options_;
    TargetPort& port_;
};

}  // namespace kvo::test
