/*
 * Test double for KernelModelSession in which each override counts its call or records its
 * arguments in a public field. StartChannel hands back whatever `port` holds and Diagnostics
 * returns `diagnostics`, so tests set those two fields before the start-up and read the rest
 * afterwards.
 */
#pragma once
// A kernel model session for tests: records what the start-up asks of the
// session and otherwise does nothing. Tests derive from it to act on a call.

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/kernel/kernel_model.h"

namespace kvo::test {

// Defaulted equality lets tests compare the whole list of recorded regions at once.
struct AddedRegion {
    std::string name;
    uint32_t address = 0;
    uint32_t size = 0;
    uint32_t type = 0;
    bool operator==(const AddedRegion&) const = default;
};

class RecordingKernelSession : public KernelModelSession {
  public:
    TargetPort* StartChannel() override {
        ++channelStarts;
        return port;
    }
    uint32_t Diagnostics() override { return diagnostics; }
    void ReloadStartupSettings() override { ++startupSettingsReloads; }
    void ReloadConfigsSection() override { ++configsReloads; }
    void CreateSessionObjects() override { ++objectCreations; }
    void AddMemoryRegion(const std::string& name,
                         uint32_t address,
                         uint32_t size,
                         uint32_t type) override {
        regions.push_back({name, address, size, type});
    }
    void ResetProfileTables(bool profilingBuiltIn) override {
        profileResets.push_back(profilingBuiltIn);
    }
    void LocateAndLoad() override { ++loads; }
    void ResetStackScanResults() override { ++scanResets; }
    void SetEventBufEnable(uint32_t mask) override { eventBufEnable = mask; }

    // Null by default, so a model that relies on the session for its port gets none.
    TargetPort* port = nullptr;  // what StartChannel gives
    uint32_t diagnostics = 0;
    int channelStarts = 0;
    int startupSettingsReloads = 0;
    int configsReloads = 0;
    int objectCreations = 0;
    // One entry per AddMemoryRegion call, kept in call order.
    std::vector<AddedRegion> regions;
    std::vector<bool> profileResets;
    int loads = 0;
    int scanResets = 0;
    uint32_t eventBufEnable = 0;
};

}  // namespace kvo::test
