#pragma once
// The few facts about the running kernel that the version views consult on
// every call: the release and two build options. The kernel model owns them
// and keeps them current; views hold a pointer.

#include <cstdint>

#include "viewer/kernel/kernel_release.h"

namespace kvo {

struct KernelFacts {
    uint32_t kernelVersion = 0;  // 0x410 is 4.1.0
    bool mpuPresent = false;
    bool ctstartPresent = false;  // kvo_ctstart reads non-zero

    KernelRelease release() const { return KernelRelease{kernelVersion}; }
};

// Control-block type as the newer kernels number it; 4.0 and 4.1 already
// store these numbers.
inline uint32_t NormaliseCbType(uint32_t stored, uint32_t kernelVersion) {
    if (KernelRelease{kernelVersion} >= release::k5_2_0 && stored == 16)
        return 18;
    switch (stored) {
        case 2:
            return 34;
        case 5:
            return 37;
        case 8:
            return 40;
        case 9:
            return 41;
        case 11:
            return 14;
        case 12:
            return 15;
        case 13:
            return 17;
        case 14:
            return 128;
        case 15:
            return 47;
        case 16:
            return 39;
        default:
            return stored;
    }
}

}  // namespace kvo
