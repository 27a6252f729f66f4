#pragma once
// A target port that reaches its target through a debug server over TCP:
// besides the requests it can be asked to (re)connect.

#include <cstdint>

#include "viewer/kernel/target_port.h"

namespace kvo::bridge {

class RemoteTargetPort : public TargetPort {
  public:
    // Connects unless connected (or the last attempt was too recent); true
    // when connected afterwards.
    virtual bool Connect(uint32_t timeoutMs) = 0;
};

}  // namespace kvo::bridge
