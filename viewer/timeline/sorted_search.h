#pragma once
// Searches over sorted tables that start from where the last search ended:
// a paint walks left to right, so the next answer is usually close.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kvo {

// First index in [first, last) where `before` turns false, searched outwards
// from `first`: cheap when the answer is close, as it is for a paint that
// moves left to right.
template <class It, class Pred>
It GallopFrom(It first, It last, Pred before) {
    std::ptrdiff_t step = 1;
    while (last - first > step && before(first[step - 1])) {
        first += step;
        step *= 2;
    }
    return std::partition_point(first, first + std::min<std::ptrdiff_t>(step, last - first),
                                before);
}

// lower_bound over sorted indices, searched from `hint` in either direction;
// the hint moves to the answer.
inline std::size_t LowerBoundNear(const std::vector<int32_t>& v, std::size_t& hint, int64_t key) {
    const std::size_t n = v.size();
    const auto before = [key](int32_t x) { return x < key; };
    std::size_t h = std::min(hint, n);
    std::size_t result;
    if (h < n && before(v[h])) {
        result = static_cast<std::size_t>(
            GallopFrom(v.begin() + static_cast<std::ptrdiff_t>(h + 1), v.end(), before) -
            v.begin());
    } else {
        // The answer is at or below h.
        std::size_t hi = h;
        std::size_t lo = 0;
        std::size_t step = 1;
        while (hi >= step) {
            const std::size_t probe = hi - step;
            if (before(v[probe])) {
                lo = probe + 1;
                break;
            }
            hi = probe;
            step *= 2;
        }
        result = static_cast<std::size_t>(
            std::partition_point(v.begin() + static_cast<std::ptrdiff_t>(lo),
                                 v.begin() + static_cast<std::ptrdiff_t>(hi), before) -
            v.begin());
    }
    hint = result;
    return result;
}

}  // namespace kvo
