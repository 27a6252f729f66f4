#pragma once
// Reorders one completed fixed-order list so that smaller MPU regions nest into
// the unused subregions of larger ones, lays both orders out for the
// diagnostic file and writes the rewritten statement.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "regionfit/run_state.h"
#include "regionfit/statement_reader.h"

namespace regionfit {

// Free space at the end of a container, from the map of a previous link.
class EndFreeSource {
  public:
    virtual ~EndFreeSource() = default;
    virtual uint32_t EndFree(std::string_view containerName) = 0;
};

// x itself when r is 0 or x is a multiple of r, else the next multiple above.
uint32_t AlignUp(uint32_t x, uint32_t r);

// Chooses the placement order (keys 1, 2, ...) of a list sorted by used size,
// largest first; entries with key kKeyEmpty are left alone.
void PlaceBlocks(std::vector<blockFixedOrderStruct>& list);

// The optimised statement: its first line, the blocks four then three a line,
// and the closing brace after the list extra text.
std::string RewrittenStatement(std::string_view statementText,
                               const std::vector<blockFixedOrderStruct>& list,
                               std::string_view extraText);

class BlockOptimiser : public ListProcessor {
  public:
    BlockOptimiser(RunState& state, EndFreeSource& endFree) : state_(state), endFree_(endFree) {}

    void ProcessList() override;

  private:
    uint32_t Base() const;
    void LayoutArmV7(std::vector<blockFixedOrderStruct>& list);
    void ListArmV8(const std::vector<blockFixedOrderStruct>& list);

    RunState& state_;
    EndFreeSource& endFree_;
};

}  // namespace regionfit
