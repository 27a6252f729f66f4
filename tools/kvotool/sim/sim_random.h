#pragma once
// SimRandom: the simulator's one source of chance. A small, fast generator
// whose sequence depends only on the seed, so a capture is reproduced byte
// for byte from its options on every machine.

#include <cstdint>

namespace kvo::sim {

class SimRandom {
  public:
    explicit SimRandom(uint64_t seed) : state_(seed ^ 0x6A09E667F3BCC909ull) {}

    uint64_t Next() {
        // splitmix64: full period, good enough mixing for a model.
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Word() { return static_cast<uint32_t>(Next() >> 32); }
    // Uniform in [0, n); 0 when n is 0.
    uint32_t Below(uint32_t n) {
        return n == 0 ? 0 : static_cast<uint32_t>((Next() >> 32) * n >> 32);
    }
    // Uniform in [lo, hi].
    uint32_t Between(uint32_t lo, uint32_t hi) { return hi <= lo ? lo : lo + Below(hi - lo + 1); }
    // True with probability perMille / 1000.
    bool Chance(uint32_t perMille) { return Below(1000) < perMille; }

  private:
    uint64_t state_;
};

}  // namespace kvo::sim
