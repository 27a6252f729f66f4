#pragma once
// The table of symbol values and block sizes collected from the configuration
// text, in definition order; plain symbols and blocks share it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace regionfit {

// Longest name kept in a row (longer names are cut).
inline constexpr size_t kMaxRowName = 33;

// One row of the block table.
struct blockStruct {
    // value[0] is the symbol's value or the block's size; the other two keep
    // the second and third number of the statement.
    uint32_t value[3] = {0, 0, 0};
    int multiplier = 8;         // in eighths, 5 to 8
    std::string name;           // symbol or block name
    std::string sizeName;       // size symbol it refers to, empty for plain symbols
    std::string alignmentName;  // alignment symbol, empty for a number or none
};

class BlockTable {
  public:
    void Add(blockStruct row);
    // First row whose name equals the wanted name, or nullptr.
    const blockStruct* Find(std::string_view name) const;
    const std::vector<blockStruct>& Rows() const { return rows_; }

  private:
    std::vector<blockStruct> rows_;
};

}  // namespace regionfit
