#pragma once
// Everything one run of Regionfit collects and shares between the statement
// reader, the map file reader and the optimiser. A run starts from a fresh
// RunState, so a second run can never see leftovers of the first.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regionfit/block_table.h"
#include "regionfit/line_writer.h"

namespace regionfit {

// Keys of a fixed-order entry: placement order 1, 2, 3 ... or one of these.
inline constexpr uint32_t kKeyNotPlaced = 10000;
inline constexpr uint32_t kKeyEmpty = 10001;

inline constexpr size_t kMaxEntryName = 31;
inline constexpr size_t kMaxContainerNames = 100;
inline constexpr size_t kMaxContainerName = 33;
inline constexpr size_t kMaxListExtraText = 399;
inline constexpr size_t kMaxStatementText = 999;

// One entry of a fixed-order block list.
struct blockFixedOrderStruct {
    uint32_t key = kKeyNotPlaced;
    uint32_t regionSize = 0;  // a power of two for a well-formed block
    uint32_t usedSize = 0;    // region size * multiplier / 8
    int multiplier = 8;       // eighths
    std::string name;
    uint32_t start = 0;
    uint32_t end = 0;  // inclusive
    uint32_t tail = 0;
};

struct RunOptions {
    bool diagnostics = false;
    bool armv8 = false;
};

struct RegionBases {
    uint32_t rom = 0;
    uint32_t ram = 0;
    uint32_t sram = 0;
};

struct RunState {
    RunOptions options;
    LineWriter* writer = nullptr;

    BlockTable blocks;
    RegionBases bases;

    // The fixed-order statement being read (or just completed).
    std::vector<blockFixedOrderStruct> currentList;
    std::string containerName;
    std::string listExtraText;
    std::string statementText;

    // Every entry ever added to a current list, in reading order.
    std::vector<blockFixedOrderStruct> allBlocks;
    std::vector<std::string> containerNames;
    int fixedOrderCount = 0;

    // Errors of the statement being read (diagnostic file, then cleared) and
    // of the whole run (end of the output file).
    std::string statementErrors;
    std::string runErrors;

    void AddError(std::string_view message) {
        statementErrors.append(message);
        runErrors.append(message);
    }
    void Write(Destination destination, std::string_view text) {
        if (writer != nullptr) {
            writer->Write(destination, text);
        }
    }
    void AddContainerName(std::string_view name) {
        if (containerNames.size() < kMaxContainerNames) {
            containerNames.emplace_back(name.substr(0, kMaxContainerName));
        }
    }
    bool IsContainerName(std::string_view name) const {
        for (const std::string& container : containerNames) {
            if (container == name) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace regionfit
