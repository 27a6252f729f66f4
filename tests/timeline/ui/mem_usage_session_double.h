#pragma once
// A resource usage window session for tests: answers from its fields and
// records what the window asks of the application.

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "viewer/timeline/ui/mem_usage_window.h"

namespace kvo::test {

class RecordingMemUsageSession : public MemUsageSession {
  public:
    using Post = std::tuple<std::string, uint32_t, uint32_t>;

    uint32_t KernelVersion() override { return version; }
    std::vector<uint8_t> ResourceUsage() override { return block; }
    int32_t FontSize() override { return fontSize; }
    std::string SettingsPath() override { return settingsPath; }
    void UpdateTables() override { ++tableUpdates; }
    void PostToLive(const std::string& name, uint32_t wParam, uint32_t lParam) override {
        posts.emplace_back(name, wParam, lParam);
    }
    void SaveConfigs() override { ++configSaves; }
    void Closed() override { ++closed; }
    void Recreate(bool dataChanged) override { recreations.push_back(dataChanged); }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    uint32_t version = 0x520;
    std::vector<uint8_t> block;
    int32_t fontSize = 12;
    std::string settingsPath;  // empty: the placement is not kept
    int tableUpdates = 0;
    int configSaves = 0;
    int closed = 0;
    std::vector<Post> posts;
    std::vector<bool> recreations;
    std::vector<std::string> messages;
};

}  // namespace kvo::test
