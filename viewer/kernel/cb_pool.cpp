/*
 * Keeps, for one control-block type, a version-specific view plus two parallel lists: the target
 * address and the name read for each record. loadPool walks a pool from its first to its last
 * block in steps of the view's record size. Append loads each block through the view, fetches its
 * name from target memory and passes it to the optional sink. recordAddress later makes a stored
 * record current in the view again, so field reads match the address it returns.
 */
#include "viewer/kernel/cb_pool.h"

#include <algorithm>

#include "viewer/kernel/target_access.h"

namespace kvo {

CbDataClass::CbDataClass(uint8_t typeCode,
                         TargetAccess& access,
                         const KernelFacts& facts,
                         Notifier& notifier)
    : view_(MakeCbView(typeCode, access, facts, notifier)) {}

void CbDataClass::Clear() {
    names_.clear();
    if (view_)
        view_->clear();
}

ControlBlockPool::ControlBlockPool(uint8_t typeCode,
                                   TargetAccess& access,
                                   const KernelFacts& facts,
                                   Notifier& notifier)
    : typeCode_(typeCode), access_(access), data_(typeCode, access, facts, notifier) {}

bool ControlBlockPool::loadPool(uint32_t first, uint32_t last, bool once, const NameSink& sink) {
    if (once && loadedOnce_)
        return true;
    if (!once) {
        data_.Clear();
        addresses_.clear();
    }
    if (first == 0)
        return false;
    CbBaseClass* view = data_.view();
    if (view == nullptr || view->recordSize() == 0)
        return false;
    const uint64_t stride = view->recordSize();
    const uint64_t end = std::max(first, last);
    // Example: first 0x1000, last 0x1030 and stride 16 give 0x30 / 16 + 1 = 4 records; a last
    // below first reads only the first block.
    uint64_t count = (end - first) / stride + 1;
    count = std::min<uint64_t>(count, kMaxRecords);
    for (uint64_t i = 0; i < count; ++i) {
        Append(static_cast<uint32_t>(first + i * stride), sink);
        if (once)
            loadedOnce_ = true;
    }
    return true;
}

void ControlBlockPool::Append(uint32_t address, const NameSink& sink) {
    CbBaseClass* view = data_.view();
    if (view == nullptr || !view->load(address))
        return;
    // An empty name is still added when the pointer is 0, so names stay aligned index for index
    // with addresses.
    std::string name;
    const uint32_t pointer = view->namePointer();
    if (pointer != 0) {
        name = access_.readString(pointer, CbDataClass::kNameCapacity);
        if (sink)
            sink(address, name);
    }
    data_.AddName(std::move(name));
    addresses_.push_back(address);
}

uint32_t ControlBlockPool::recordAddress(size_t index) {
    CbBaseClass* view = data_.view();
    if (view == nullptr || index >= addresses_.size() || !view->select(index))
        return 0;
    return addresses_[index];
}

bool ControlBlockPool::Contains(uint32_t address) const {
    return std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

}  // namespace kvo
