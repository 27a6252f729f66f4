#pragma once
// Control-block pools: per control-block type the records read from the
// target, their names and their target addresses.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/kernel/cb_view.h"

namespace kvo {

// The version-dependent view of one type, with the names of the blocks read.
class CbDataClass {
  public:
    static constexpr uint32_t kNameCapacity = 23;  // at most 22 characters

    CbDataClass(uint8_t typeCode,
                TargetAccess& access,
                const KernelFacts& facts,
                Notifier& notifier);

    CbBaseClass* view() const { return view_.get(); }
    const std::vector<std::string>& names() const { return names_; }
    int32_t count() const { return static_cast<int32_t>(names_.size()); }
    void AddName(std::string name) { names_.push_back(std::move(name)); }
    void Clear();

  private:
    std::unique_ptr<CbBaseClass> view_;
    std::vector<std::string> names_;
};

class ControlBlockPool {
  public:
    // A corrupt descriptor must not turn into gigabytes of reads.
    static constexpr uint32_t kMaxRecords = 4096;

    // Receives (address, name) of every named control block read.
    using NameSink = std::function<void(uint32_t, const std::string&)>;

    ControlBlockPool(uint8_t typeCode,
                     TargetAccess& access,
                     const KernelFacts& facts,
                     Notifier& notifier);

    uint8_t typeCode() const { return typeCode_; }
    CbDataClass& data() { return data_; }
    CbBaseClass* view() const { return data_.view(); }
    const std::vector<uint32_t>& addresses() const { return addresses_; }
    bool loadedOnce() const { return loadedOnce_; }
    void ClearLoadedOnce() { loadedOnce_ = false; }

    // Reads the blocks from `first` up to and including max(first, last).
    // With `once` set a pool read before is left alone and the records are
    // appended; without it the pool is emptied first.
    bool loadPool(uint32_t first, uint32_t last, bool once, const NameSink& sink);
    // Reads one more block and appends it (name included).
    void Append(uint32_t address, const NameSink& sink);
    // Selects record `index` and returns its address; 0 past the end.
    uint32_t recordAddress(size_t index);
    bool Contains(uint32_t address) const;

  private:
    uint8_t typeCode_;
    TargetAccess& access_;
    CbDataClass data_;
    std::vector<uint32_t> addresses_;
    bool loadedOnce_ = false;
};

}  // namespace kvo
