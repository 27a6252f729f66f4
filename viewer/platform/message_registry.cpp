/*
 * Maps names to numbers from 0xC000 upward in order of registration, under one mutex. names_ turns
 * a number back into its name by index, and numbers_ turns a name into its number.
 * ProcessMessageRegistry holds one registry per process, created on first use.
 */
#include "viewer/platform/message_registry.h"

namespace kvo {

bool MessageRegistry::IsValidName(std::string_view name) {
    if (name.empty() || name.size() > kMaxMessageNameLength || name.front() == '#')
        return false;
    for (const char c : name) {
        // Only printable ASCII other than the blank is allowed.
        if (c < 0x21 || c > 0x7E)
            return false;
    }
    return true;
}

uint32_t MessageRegistry::Register(std::string_view name) {
    if (!IsValidName(name))
        return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string key(name);
    if (const auto it = numbers_.find(key); it != numbers_.end())
        return it->second;
    // At most 0x4000 names fit: the 0x4000th name gets 0xFFFF, and any later one gets 0.
    if (names_.size() > kLastRegisteredMessage - kFirstRegisteredMessage)
        return 0;
    const uint32_t number = kFirstRegisteredMessage + static_cast<uint32_t>(names_.size());
    names_.push_back(key);
    numbers_.emplace(key, number);
    return number;
}

std::optional<uint32_t> MessageRegistry::Find(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto it = numbers_.find(std::string(name)); it != numbers_.end())
        return it->second;
    return std::nullopt;
}

std::optional<std::string> MessageRegistry::NameOf(uint32_t message) const {
    // Numbers below the range are plain messages, which have no name.
    if (message < kFirstRegisteredMessage)
        return std::nullopt;
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t index = message - kFirstRegisteredMessage;
    if (index >= names_.size())
        return std::nullopt;
    return names_[index];
}

MessageRegistry& ProcessMessageRegistry() {
    static MessageRegistry registry;
    return registry;
}

uint32_t RegisterWindowMessage(std::string_view name) {
    return ProcessMessageRegistry().Register(name);
}

}  // namespace kvo
