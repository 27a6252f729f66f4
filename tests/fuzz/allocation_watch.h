#pragma once
// Counts the bytes held through operator new in this test binary, so a test
// can see the most a reader held at once while reading one input.

#include <cstdint>

namespace kvo::test {

// One watch at a time; allocations of every thread count.
class AllocationWatch {
  public:
    AllocationWatch();
    // The most bytes held at once since the watch started, beyond those
    // held when it started.
    int64_t PeakBytes() const;

  private:
    int64_t base_;
};

}  // namespace kvo::test
