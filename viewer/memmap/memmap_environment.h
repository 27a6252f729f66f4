#pragma once
// Gathers what the memory map reads from the loaded capture.

#include <cstdint>

#include "viewer/memmap/memmap_view.h"

namespace kvo {

class HandleNames;
class KernelConfigRecord;

// The kernel version, the memory-map option word and the name of the task
// whose handle is the record's first word.
MemMapEnvironment MakeMemMapEnvironment(const KernelConfigRecord& record,
                                        const HandleNames& names,
                                        uint32_t kernelVersion);

}  // namespace kvo
