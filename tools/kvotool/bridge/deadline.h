#pragma once
// A point in time by which an operation must be done; every wait of the
// bridge takes its budget from one.

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace kvo::bridge {

class Deadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Deadline(uint32_t ms) : end_(Clock::now() + std::chrono::milliseconds(ms)) {}

    bool Passed() const { return Clock::now() >= end_; }
    // Milliseconds left, never negative.
    int RemainingMs() const {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }
    // The earlier of this and `ms` from now.
    Deadline Within(uint32_t ms) const {
        Deadline d(ms);
        d.end_ = std::min(d.end_, end_);
        return d;
    }

  private:
    Clock::time_point end_;
};

}  // namespace kvo::bridge
