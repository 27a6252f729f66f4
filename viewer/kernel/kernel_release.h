#pragma once
// A kernel release as kvo_Version and the capture header give it: 0xMNP is
// release M.N.P. Releases compare in release order; the named releases are
// the ones whose layouts or behaviour differ from the release before.

#include <compare>
#include <cstdint>

namespace kvo {

class KernelRelease {
  public:
    constexpr KernelRelease() = default;
    constexpr explicit KernelRelease(uint32_t code) : code_(code) {}

    // The number as the target and the capture file hold it.
    constexpr uint32_t code() const { return code_; }
    // A 4.x or 5.x release: the only ones the viewer reads.
    constexpr bool Known() const { return code_ >= 0x400 && code_ <= 0x5FF; }

    friend constexpr auto operator<=>(KernelRelease, KernelRelease) = default;

  private:
    uint32_t code_ = 0;
};

namespace release {
inline constexpr KernelRelease k4_0_0{0x400};
inline constexpr KernelRelease k4_0_1{0x401};
inline constexpr KernelRelease k4_1_0{0x410};
inline constexpr KernelRelease k4_2_0{0x420};
inline constexpr KernelRelease k4_3_0{0x430};
inline constexpr KernelRelease k4_3_1{0x431};
inline constexpr KernelRelease k4_4_0{0x440};
inline constexpr KernelRelease k4_4_1{0x441};
inline constexpr KernelRelease k5_0_0{0x500};
inline constexpr KernelRelease k5_0_1{0x501};
inline constexpr KernelRelease k5_1_0{0x510};
inline constexpr KernelRelease k5_2_0{0x520};
}  // namespace release

}  // namespace kvo
