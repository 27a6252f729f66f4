#pragma once
// Paces the connection attempts of a target port to its server (at most one
// every kRetryMs) and logs each change of the connection once: lost, cannot
// connect (per new reason), connected.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kvo::bridge {

class ReconnectGate {
  public:
    static constexpr uint32_t kRetryMs = 250;
    using Log = std::function<void(const std::string&)>;

    // `prefix` starts every line ("gdb"), `endpoint` names the server.
    ReconnectGate(std::string prefix, std::string endpoint, Log log)
        : prefix_(std::move(prefix)), endpoint_(std::move(endpoint)), log_(std::move(log)) {}

    // Called while disconnected: logs a loss once; false when the last
    // attempt was too recent for another.
    bool MayAttempt() {
        if (wasConnected_) {
            wasConnected_ = false;
            Note("connection lost");
        }
        const Clock::time_point now = Clock::now();
        if (now < nextAttempt_)
            return false;
        nextAttempt_ = now + std::chrono::milliseconds(kRetryMs);
        return true;
    }
    void Failed(const std::string& problem) {
        if (problem != lastProblem_)
            Note("cannot connect to " + endpoint_ + ": " + problem);
        lastProblem_ = problem;
    }
    void Succeeded(const std::string& detail) {
        lastProblem_.clear();
        wasConnected_ = true;
        Note("connected to " + endpoint_ + (detail.empty() ? "" : " (" + detail + ")"));
    }
    void Note(const std::string& text) const {
        if (log_)
            log_(prefix_ + ": " + text);
    }

  private:
    using Clock = std::chrono::steady_clock;

    std::string prefix_;
    std::string endpoint_;
    Log log_;
    Clock::time_point nextAttempt_{};
    bool wasConnected_ = false;
    std::string lastProblem_;
};

}  // namespace kvo::bridge
