#pragma once
// The LSR records of kernels 5.2 and later, built from the LSR control blocks.

#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

struct LsrRecord {
    uint32_t lcbAddress = 0;  // LCB slot 7
    std::string name;         // decorated handle name, at most 22 characters
    uint32_t word65 = 0;      // LCB slot 65
    uint32_t word48 = 0;      // LCB slot 48
    uint32_t word12 = 0;      // LCB slot 12
    uint32_t stackStart = 0;  // LCB slot 13
    uint32_t stackEnd = 0;    // LCB slot 14
    uint32_t word17 = 0;      // LCB slot 17
    uint8_t byte8 = 0;        // LCB slot 8
    uint8_t byte44 = 0;       // LCB slot 44
    uint8_t flag9 = 0;        // 1 when LCB slot 9 is set
    uint8_t flag10 = 0;       // 1 when LCB slot 10 is set
    uint8_t type = 18;        // normalised control-block type
    uint8_t byte16 = 0;       // LCB slot 16
};

class LsrTable {
  public:
    // Empties the table (a start-up).
    void Reset() {
        records.clear();
        currentIndex = -1;
        currentAddress = 0;
        readOnce = false;
        lcbSize = 0;
        capacity = 0;
    }
    // Count of records minus 1, as the kernel model keeps it.
    int32_t countMinusOne() const { return static_cast<int32_t>(records.size()) - 1; }

    std::vector<LsrRecord> records;
    int32_t currentIndex = -1;
    uint32_t currentAddress = 0;
    bool readOnce = false;
    uint32_t lcbSize = 0;   // value of kvo_lcb_size
    uint32_t capacity = 0;  // LCB slots between the pool's first and last address
};

}  // namespace kvo
