#pragma once
// Handle names for error-list tests: one handle has a name, no other has.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "viewer/kernel/handle_names.h"

namespace kvo::test {

class OneHandleName final : public HandleNames {
  public:
    OneHandleName(uint32_t handle, std::string name) : handle_(handle), name_(std::move(name)) {}

    std::string DisplayName(uint32_t handle) const override {
        return handle == handle_ ? name_ : std::string();
    }
    std::optional<std::string> NameOfSecondKey(uint32_t) const override { return std::nullopt; }

  private:
    uint32_t handle_;
    std::string name_;
};

}  // namespace kvo::test
