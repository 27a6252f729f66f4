#pragma once
// Gives every service return the service id of the call it returns from.

#include <cstdint>
#include <span>
#include <vector>

#include "viewer/capture/event_record.h"

namespace kvo {

// Pairs returns with calls of the same handle: kind 5 with 4, 18 with 17 and
// 16 with 15. A return takes the id of the nearest earlier call of its handle
// that no return in between closes (nested calls are skipped); a return
// without such a call gets the unknown id. Fed one record at a time in buffer
// order, it keeps the open calls of each handle on a stack: closing the
// innermost open call gives the same pairs as searching backwards from each
// return while counting nested returns, in time linear in the records.
class ReturnPairer {
  public:
    explicit ReturnPairer(uint16_t unknownId);
    void Apply(EventRecord& record);
    void Apply(std::span<EventRecord> block);

  private:
    std::vector<uint16_t>& OpenCalls(uint64_t key);
    void Grow();

    uint16_t unknownId_;
    // Open addressing over (family, handle) keys; slot i's calls live in
    // stacks_[index_[i]].
    std::vector<uint64_t> keys_;
    std::vector<uint32_t> index_;
    std::vector<std::vector<uint16_t>> stacks_;
    uint64_t cachedKey_ = 0;
    std::size_t cachedStack_ = 0;
};

// The same over a whole array.
void PairReturnsWithCalls(std::span<EventRecord> records, uint16_t unknownId);

}  // namespace kvo
