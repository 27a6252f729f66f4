#pragma once
// SessionState: what this session has read from the target and done with the
// capture (the table read flags, the start-up's recheck flag, the memory
// map's state). The words live here, not in the configuration record, which
// stays what the file or the target said. A data file carries them at fixed
// places of its record: a load takes them over, a written capture stores them.

#include <cstdint>

namespace kvo {

class KernelConfigRecord;

struct SessionState {
    uint32_t handlesRead = 0;
    uint32_t currentValuesRead = 0;  // values of kvo_ct and kvo_clsr read
    uint32_t taskRecordsRead = 0;
    uint32_t lsrTableRead = 0;
    uint32_t poolDescriptorsLoaded = 0;
    uint32_t controlBlockTablesLoaded = 0;
    uint32_t memoryMapState = 0;  // bits the memory map window keeps
    uint32_t recheck = 1;         // the next start-up check asks the target again

    // The words as `record` holds them at their places.
    static SessionState From(const KernelConfigRecord& record);
    // Writes the words to their places in `record`.
    void StoreInto(KernelConfigRecord& record) const;

    bool operator==(const SessionState&) const = default;
};

}  // namespace kvo
