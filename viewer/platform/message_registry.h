#pragma once
// Window messages registered by name. Peers agree on the names; each process
// maps them to its own numbers, taken from the range plain window messages
// never use, the first registration of a name fixing its number.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kvo {

inline constexpr uint32_t kFirstRegisteredMessage = 0xC000;
inline constexpr uint32_t kLastRegisteredMessage = 0xFFFF;
inline constexpr std::size_t kMaxMessageNameLength = 255;

class MessageRegistry {
  public:
    // The number of the name, registering it on first use; 0 when the name is
    // not valid or the number range is used up.
    uint32_t Register(std::string_view name);
    // The number of a name registered before, without registering it.
    std::optional<uint32_t> Find(std::string_view name) const;
    // The name of a registered number.
    std::optional<std::string> NameOf(uint32_t message) const;

    // 1 to 255 printable ASCII characters without blanks, not starting with
    // '#' (which marks plain message numbers on the window bus).
    static bool IsValidName(std::string_view name);

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> names_;  // index = number - kFirstRegisteredMessage
    std::unordered_map<std::string, uint32_t> numbers_;
};

// The registry of this process; registered numbers are process-wide.
MessageRegistry& ProcessMessageRegistry();

// Registers the name in the process registry (0 for an invalid name).
uint32_t RegisterWindowMessage(std::string_view name);

}  // namespace kvo
