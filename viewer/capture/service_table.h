#pragma once
// Kernel service tables: the name, return kind and parameter kinds of every
// service id of each kernel generation, and the rendering of a logged value by
// its kind.

#include <cstdint>
#include <span>
#include <string>

#include "viewer/kernel/handle_names.h"

namespace kvo {

// Value kinds of returns and parameters.
enum ValueKind : uint8_t {
    kKindNone = 0,
    kKindU8 = 1,
    kKindU16 = 2,
    kKindU32 = 3,
    kKindBool = 4,
    kKindSigned = 5,
    kKindHandle = 6,
    kKindHex = 7,
    kKindTimeout = 8,
    kKindNameAddress = 9,
};

// Id that marks "this service does not exist in this kernel generation".
inline constexpr uint16_t kNoServiceId = 0x7777;

// Number of parameter kinds a row carries.
inline constexpr int kServiceParameters = 6;

struct ServiceRow {
    const char* name;
    uint16_t id;        // current table: the id; older table: id before 0x440
    uint16_t secondId;  // older table: id for 0x440 to 0x51F; current table: kNoServiceId
    uint8_t returnKind;
    uint8_t parameterKinds[kServiceParameters];
};

struct ServiceMatch {
    std::string name;
    int row = 0;  // row whose kinds apply (an unknown-service row when not found)
    bool found = false;
};

// One table seen through the id column of one kernel generation.
class ServiceTable {
  public:
    // The table and id column for a kernel release: 0x520 and later the current
    // table; 0x440..0x51F the older table's second id; before 0x440 its first id.
    static const ServiceTable& ForKernel(uint32_t kernelVersion);

    ServiceMatch LookupService(uint16_t id) const;
    // Row count including the terminator; ServiceCount() - 1 is the id given to
    // a service return that has no call.
    int ServiceCount() const { return static_cast<int>(rows_.size()); }
    // 0 for a row outside the table.
    uint8_t ReturnKind(int row) const;
    // parameter counts from 1; 0 outside 1..6 or for a row outside the table.
    uint8_t ParameterKind(int row, int parameter) const;
    // Leading non-zero parameter kinds of the row (0 to 6).
    int ParameterCount(int row) const;

    std::span<const ServiceRow> Rows() const { return rows_; }

  private:
    enum class Column { kCurrent, kOlderFirst, kOlderSecond };
    ServiceTable(std::span<const ServiceRow> rows, Column column) : rows_(rows), column_(column) {}
    uint16_t ChosenId(const ServiceRow& row) const {
        return column_ == Column::kOlderSecond ? row.secondId : row.id;
    }

    std::span<const ServiceRow> rows_;
    Column column_;
};

// Shorthands that pick the table by kernel version.
ServiceMatch LookupService(uint32_t kernelVersion, uint16_t id);
int ServiceCount(uint32_t kernelVersion);
uint8_t ReturnKind(uint32_t kernelVersion, int row);
uint8_t ParameterKind(uint32_t kernelVersion, int row, int parameter);

// Renders a 32-bit logged value by its kind; handle names come from `names`.
// Unknown kinds give an empty text.
std::string FormatValue(uint32_t value, int kind, const HandleNames& names);

}  // namespace kvo
