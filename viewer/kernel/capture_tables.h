#pragma once
// The raw handle and task tables that travel in a captured data file, exactly
// as read (fields 13 to 17 of the file). The HandleTable is built on top of
// this; the file reader only fills it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/platform/byte_order.h"

namespace kvo {

// One entry of the handle table: the handle and its second key (the target
// address of the object's name).
struct HandlePair {
    uint32_t handle = 0;
    uint32_t secondKey = 0;
    bool operator==(const HandlePair&) const = default;
};

struct CaptureTables {
    static constexpr std::size_t kMaxHandles = 2000;    // H is capped here
    static constexpr std::size_t kHandleNameSize = 24;  // bytes per name in the file
    static constexpr std::size_t kHandleNameMax = 21;   // longest name, in characters
    static constexpr std::size_t kTaskRecordSize = 80;  // bytes per task record
    static constexpr std::size_t kTaskNameOffset = 4;   // name starts at the fifth byte
    static constexpr std::size_t kTaskNameMax = 22;     // longest task name

    using HandleName = std::array<char, kHandleNameSize>;
    using TaskRecord = std::array<uint8_t, kTaskRecordSize>;

    // Field 13: H pairs (H = the record's handle-table count after capping).
    std::vector<HandlePair> handlePairs;

    // Field 14: one raw 24-byte name per pair, same index as handlePairs.
    // Not necessarily NUL-terminated in a damaged file: use NameAt().
    std::vector<HandleName> handleNames;

    // Field 15: T + 1 raw 80-byte task records (T = configuration word 10).
    // Record 0 is unused; record i (1..T) holds the task's control-block address
    // in its first u32 (little-endian) and its name from byte 4. Data files of
    // version 100 and lower carry only T records: they fill records 0..T-1 as
    // stored, and record T stays zero.
    std::vector<TaskRecord> taskRecords;

    // Field 16: one u32 per task (T words).
    std::vector<uint32_t> taskWords;

    // Field 17: number of valid task records in taskRecords.
    uint32_t taskRecordCount = 0;

    void Clear() {
        handlePairs.clear();
        handleNames.clear();
        taskRecords.clear();
        taskWords.clear();
        taskRecordCount = 0;
    }

    // The name of handle entry i, cut at the first NUL and at 21 characters;
    // empty for an index past the table.
    std::string NameAt(std::size_t i) const {
        if (i >= handleNames.size())
            return {};
        const HandleName& raw = handleNames[i];
        std::size_t n = 0;
        while (n < kHandleNameMax && raw[n] != '\0')
            ++n;
        return std::string(raw.data(), n);
    }

    // Control-block address of task record i (0 for an index past the table).
    uint32_t TaskAddressAt(std::size_t i) const {
        return i < taskRecords.size() ? LoadLe32(taskRecords[i].data()) : 0;
    }

    // Name of task record i, cut at the first NUL and at 22 characters.
    std::string TaskNameAt(std::size_t i) const {
        if (i >= taskRecords.size())
            return {};
        const uint8_t* p = taskRecords[i].data() + kTaskNameOffset;
        std::size_t n = 0;
        while (n < kTaskNameMax && p[n] != 0)
            ++n;
        return std::string(reinterpret_cast<const char*>(p), n);
    }
};

}  // namespace kvo
