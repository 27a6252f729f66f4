#pragma once
// What event text needs from the handle table: names for handle values and
// for the second key (the target address of an object's name).

#include <cstdint>
#include <optional>
#include <string>

namespace kvo {

class HandleNames {
  public:
    virtual ~HandleNames() = default;
    // The handle's display name: its table name, "NULL" for 0, "INF" for
    // 0xFFFFFFFF, else the value as "0x%8.8x".
    virtual std::string DisplayName(uint32_t handle) const = 0;
    // The name of the entry whose second key equals `key`, if any.
    virtual std::optional<std::string> NameOfSecondKey(uint32_t key) const = 0;
};

}  // namespace kvo
