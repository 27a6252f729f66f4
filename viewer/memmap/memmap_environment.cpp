/*
 * Builds the memory map environment from the given kernel version, the record's memory-map option
 * symbol value and the display name of the handle in the record's word 0.
 */
#include "viewer/memmap/memmap_environment.h"

#include "viewer/kernel/handle_names.h"
#include "viewer/kernel/kernel_config_record.h"

namespace kvo {

MemMapEnvironment MakeMemMapEnvironment(const KernelConfigRecord& record,
                                        const HandleNames& names,
                                        uint32_t kernelVersion) {
    MemMapEnvironment env;
    env.kernelVersion = kernelVersion;
    env.memoryMapOptions = record.SymbolValue(KernelConfigRecord::kMemoryMapOptions);
    env.currentTaskName = names.DisplayName(record.Word(0));
    return env;
}

}  // namespace kvo
