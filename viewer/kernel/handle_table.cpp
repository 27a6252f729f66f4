/*
 * Builds the viewer's tables of handles, task records and LSR records, either by reading kernel
 * structures from the target through the model or by loading them from a capture. Handles are kept
 * as parallel lists of pairs and names, with lookup maps rebuilt on demand. Task records are
 * indexed from 1, leaving slot 0 unused. Each Refresh function sets a flag in the session state
 * and returns early while it stays set. The public name lookups first ask the model to refresh its
 * control blocks, while the Find and NameOf helpers use only what is already loaded.
 */
#include "viewer/kernel/handle_table.h"

#include <algorithm>
#include <cstring>

#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"

namespace kvo {

// Reads or writes that would run past the record's end are ignored, and such a read gives 0.
uint32_t TaskRecord::Word(uint32_t offset) const {
    return offset + 4 <= kSize ? LoadLe32(bytes.data() + offset) : 0;
}

void TaskRecord::SetWord(uint32_t offset, uint32_t value) {
    if (offset + 4 <= kSize)
        StoreLe32(bytes.data() + offset, value);
}

// The name ends at the first zero byte or after kNameMax bytes, whichever comes first.
std::string TaskRecord::Name() const {
    const uint8_t* p = bytes.data() + kName;
    size_t n = 0;
    while (n < kNameMax && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

// The name area is zeroed before copying, so a shorter new name leaves no tail of the old one.
void TaskRecord::SetName(const std::string& name) {
    std::memset(bytes.data() + kName, 0, 24);
    std::memcpy(bytes.data() + kName, name.data(), std::min(name.size(), kNameMax));
}

// One constructor keeps its own session state derived from the record; the other uses a state held
// by the caller.
HandleTable::HandleTable(KernelConfigRecord& record)
    : record_(record), own_(SessionState::From(record)) {}

HandleTable::HandleTable(KernelConfigRecord& record, SessionState* state)
    : record_(record), shared_(state) {}

// Index 0 of the task records is left unused, hence numTasks + 1 entries; the count is capped at
// KernelModel::kMaxTasks.
void HandleTable::Reset(uint32_t numTasks) {
    numTasks = std::min(numTasks, KernelModel::kMaxTasks);
    Invalidate();
    pairs_.clear();
    names_.clear();
    taskRecords_.assign(static_cast<size_t>(numTasks) + 1, TaskRecord{});
    taskWords_.assign(numTasks, 0);
    taskRecordCount_ = 0;
    currentTaskIndex_ = -1;
}

void HandleTable::LoadFromCapture(const CaptureTables& tables) {
    Invalidate();
    const size_t handles = std::min(tables.handlePairs.size(), kMaxHandles);
    pairs_.assign(tables.handlePairs.begin(), tables.handlePairs.begin() + handles);
    names_.clear();
    for (size_t i = 0; i < handles; ++i)
        names_.push_back(tables.NameAt(i));
    // This is capped at kMaxTasks + 1 for the same unused slot 0; the stored record count is then
    // bounded by the records actually kept.
    const size_t records =
        std::min<size_t>(tables.taskRecords.size(), size_t{KernelModel::kMaxTasks} + 1);
    taskRecords_.assign(records, TaskRecord{});
    for (size_t i = 0; i < records; ++i)
        taskRecords_[i].bytes = tables.taskRecords[i];
    taskWords_.assign(tables.taskWords.begin(),
                      tables.taskWords.begin() +
                          std::min<size_t>(tables.taskWords.size(), KernelModel::kMaxTasks));
    const size_t usable = records == 0 ? 0 : records - 1;
    taskRecordCount_ = static_cast<int32_t>(std::min<size_t>(tables.taskRecordCount, usable));
    currentTaskIndex_ = -1;
    // The current task is the last valid record whose state byte marks it current, or -1 when none
    // does.
    for (int32_t i = 1; i <= taskRecordCount_; ++i) {
        if (taskRecords_[i].state() == TaskRecord::kStateCurrent)
            currentTaskIndex_ = i;
    }
}

CaptureTables HandleTable::ToCapture() const {
    CaptureTables tables;
    tables.handlePairs = pairs_;
    for (const std::string& name : names_) {
        CaptureTables::HandleName raw{};
        // At most kHandleNameSize - 1 bytes are copied into the zero-initialised array, so each
        // stored name keeps a terminating zero.
        std::memcpy(raw.data(), name.data(),
                    std::min(name.size(), CaptureTables::kHandleNameSize - 1));
        tables.handleNames.push_back(raw);
    }
    for (const TaskRecord& record : taskRecords_)
        tables.taskRecords.push_back(record.bytes);
    tables.taskWords = taskWords_;
    tables.taskRecordCount = static_cast<uint32_t>(taskRecordCount_);
    return tables;
}

bool HandleTable::RefreshHandles() {
    // Handles are read at most once while this flag is set. Without a model, or when the target
    // check fails on an uninitialised model, nothing is read and false is returned.
    if (state().handlesRead != 0)
        return true;
    if (model_ == nullptr)
        return false;
    if (!model_->initialised() && !model_->CheckTarget())
        return false;
    state().handlesRead = 1;
    TargetAccess& access = model_->access();
    const bool first = !firstRefreshDone_;
    firstRefreshDone_ = true;
    const int32_t width = static_cast<int32_t>(model_->booleanSize());

    // The table is reread only when the kernel marks it present and, in addition, when kvo_htchg
    // was not found, is nonzero, or this is the first refresh; otherwise the pairs already held
    // are kept.
    if ((record_.HandleTablePresent().value & 0xFF) != 0) {
        SymbolRecord changed = record_.HandleTableChanged();
        const bool found = access.findSymbol("kvo_htchg", changed, width);
        record_.SetHandleTableChanged(changed);
        if (!found || changed.value != 0 || first) {
            SymbolRecord next = record_.HandleTableNext();
            // If kvo_htn is not found, the lookup is retried under the name long _kvo_htn.
            if (!access.findSymbol("kvo_htn", next, 4)) {
                access.findSymbol("long _kvo_htn", next, 4);
            }
            record_.SetHandleTableNext(next);
            const uint32_t start = record_.HandleTableStart().value;
            // A next pointer below the start means a broken table, not 500 MB.
            const uint32_t bytes = next.value >= start ? next.value - start : 0;
            record_.SetHandleTableBytes(bytes);
            // Each pair is 8 bytes. Example: start 0x2000 and next 0x2040 give 64 bytes and 8
            // pairs, capped at kMaxHandles.
            const size_t count = std::min<size_t>(bytes / 8, kMaxHandles);
            std::vector<uint8_t> raw(count * 8);
            if (count != 0)
                access.readMemory(raw, start);
            Invalidate();
            pairs_.clear();
            names_.clear();
            for (size_t i = 0; i < count; ++i) {
                const HandlePair pair{LoadLe32(raw.data() + i * 8),
                                      LoadLe32(raw.data() + i * 8 + 4)};
                pairs_.push_back(pair);
                names_.push_back(access.readString(pair.secondKey, kNameCapacity));
            }
            // Clearing kvo_htchg on the target, in the kernel's boolean width, lets the next
            // refresh skip the reread unless the flag is set again.
            if (width > 0)
                access.writeWord(changed.address, 0, static_cast<uint32_t>(width));
        }
    }
    // The count is stored even when nothing was reread, so the record matches pairs_.
    record_.SetHandleTableCount(static_cast<uint32_t>(pairs_.size()));
    return true;
}

// Both current values are read once from their symbols' addresses; CurrentTask and CurrentLsr
// return them.
void HandleTable::ReadCurrentValues() {
    if (state().currentValuesRead != 0 || model_ == nullptr)
        return;
    state().currentValuesRead = 1;
    TargetAccess& access = model_->access();
    record_.SetSymbolValue(KernelConfigRecord::kCurrentTask,
                           access.readWord(record_.CurrentTask().address));
    record_.SetSymbolValue(KernelConfigRecord::kCurrentLsr,
                           access.readWord(record_.CurrentLsr().address));
}

bool HandleTable::RefreshTasks() {
    if (state().taskRecordsRead != 0)
        return true;
    if (model_ == nullptr)
        return false;
    state().taskRecordsRead = 1;
    ReadCurrentValues();
    TargetAccess& access = model_->access();
    const KernelRelease version = model_->release();
    const uint32_t numTasks = std::min(record_.NumTasks(), KernelModel::kMaxTasks);
    taskRecords_.assign(static_cast<size_t>(numTasks) + 1, TaskRecord{});
    taskWords_.assign(numTasks, 0);
    taskRecordCount_ = 0;
    currentTaskIndex_ = -1;

    const SymbolRecord timer = record_.Timer();
    std::vector<uint8_t> words(static_cast<size_t>(numTasks) * 4);
    // From 5.2 the words are read at the timer symbol's address; below 5.2 they are read at the
    // address held in its value.
    if (numTasks != 0)
        access.readMemory(words, version >= release::k5_2_0 ? timer.address : timer.value);
    for (uint32_t i = 0; i < numTasks; ++i)
        taskWords_[i] = LoadLe32(words.data() + i * 4);

    // Without a TCB view the timer words are kept, but no task records are filled and false is
    // returned.
    TcbBaseClass* view = model_->tcbView();
    if (view == nullptr)
        return false;
    const PoolDescriptor pool = record_.TcbPool();
    const uint64_t first = pool.first.value;
    const uint64_t last = pool.last.value;
    const int64_t stride = view->tcbSize();
    uint32_t filled = 0;
    if (first != 0 && stride > 0) {
        // The walk ends at the pool's last TCB, at the 32-bit address limit, after kMaxRecords
        // steps, or once numTasks records are filled.
        for (uint64_t d = first, n = 0; d <= last && d <= 0xFFFFFFFFull &&
                                        n < ControlBlockPool::kMaxRecords && filled < numTasks;
             d += static_cast<uint64_t>(stride), ++n) {
            const uint32_t tcb = static_cast<uint32_t>(d);
            view->load(tcb);
            // Blocks whose normalised type has bit 0x80 clear are skipped and take no record slot.
            if ((view->normalisedType() & 0x80) == 0)
                continue;
            TaskRecord& r = taskRecords_[++filled];
            r.SetWord(TaskRecord::kTcbAddress, tcb);
            const std::string name = access.readString(view->namePointer(), kNameCapacity);
            r.SetName(name);
            AddNameIndex(tcb, name);
            r.SetWord(TaskRecord::kFlags, view->taskFlags());
            r.SetByte(TaskRecord::kNormalisedType, static_cast<uint8_t>(view->normalisedType()));
            r.SetByte(TaskRecord::kStoredType, static_cast<uint8_t>(view->storedType()));
            r.SetByte(TaskRecord::kByte34, static_cast<uint8_t>(view->field(kTcbRecordByte34)));
            r.SetByte(TaskRecord::kByte35, static_cast<uint8_t>(view->field(kTcbRecordByte35)));
            // Below 4.1 the state byte is fixed to kStateOldKernel instead of being read from the
            // TCB.
            r.SetByte(TaskRecord::kState, version < release::k4_1_0
                                              ? TaskRecord::kStateOldKernel
                                              : static_cast<uint8_t>(view->field(kTcbState)));
            r.SetByte(TaskRecord::kByte37, static_cast<uint8_t>(view->field(kTcbRecordByte37)));
            // The timer word is chosen by the block's position in the pool, not by record index,
            // because skipped blocks leave gaps. Example: the third TCB in the pool uses
            // taskWords_[2] even if it is the first record filled.
            const uint64_t slot = (d - first) / static_cast<uint64_t>(stride);
            r.SetWord(TaskRecord::kTimerWord, slot < taskWords_.size() ? taskWords_[slot] : 0);
            r.SetWord(TaskRecord::kWord44, view->field(kTcbRecordWord44));
            r.SetWord(TaskRecord::kForwardLink, view->forwardLink());
            r.SetWord(TaskRecord::kWord52, view->field(kTcbRecordWord52));
            r.SetWord(TaskRecord::kWord56, view->field(kTcbRecordWord56));
            r.SetWord(TaskRecord::kWord60, view->field(kTcbRecordWord60));
            r.SetWord(TaskRecord::kHighWater, view->highWater());
            r.SetWord(TaskRecord::kStackSize, view->stackSize());
            r.SetWord(TaskRecord::kStackStart, view->stackStart());
            r.SetWord(TaskRecord::kStackTop, view->stackTop());
        }
    }
    taskRecordCount_ = static_cast<int32_t>(filled);
    // The ready queue top is looked up again before the walk, which sets the ready and current
    // states.
    SymbolRecord top = record_.ReadyQueueTop();
    access.findSymbol("kvo_rqtop", top, 4);
    record_.SetReadyQueueTop(top);
    return WalkReadyQueue();
}

bool HandleTable::WalkReadyQueue() {
    constexpr uint32_t kHeadSize = 16;
    TargetAccess& access = model_->access();
    TcbBaseClass* view = model_->tcbView();
    const int64_t rq = record_.ReadyQueue().value;
    const int64_t top = record_.ReadyQueueTop().value;
    if (view == nullptr || rq == 0 || top < rq)
        return true;
    // Example: ready queue at 0x1000 and top at 0x1040 give span 4. With PriorityUp equal to 1
    // that makes 5 levels, with heads read at 0x1040, 0x1030 and so on down to 0x1000.
    const int64_t span = (top - rq) / kHeadSize;
    const bool downward = record_.PriorityUp().value == 1;
    // Otherwise the level count is HighestPriority - span + 1 and heads are read upward from top;
    // a count of 0 or less ends the walk with success.
    int64_t levels =
        downward ? span + 1 : static_cast<int64_t>(record_.HighestPriority()) - span + 1;
    if (levels <= 0)
        return true;
    // When walking downward, the full count is stored before it is capped at kMaxReadyLevels for
    // the walk.
    if (downward)
        record_.SetReadyQueueLevels(static_cast<uint32_t>(levels));
    levels = std::min<int64_t>(levels, kMaxReadyLevels);
    const uint32_t current = CurrentTask();
    for (int64_t level = 0; level < levels; ++level) {
        const int64_t at = downward ? top - level * kHeadSize : top + level * kHeadSize;
        if (at < 0 || at > 0xFFFFFFFFll)
            break;
        const uint32_t head = static_cast<uint32_t>(at);
        // Each head's first word is the first queued TCB; the chain ends at 0 or on coming back to
        // the head.
        uint32_t g = access.readWord(head);
        // Each task can stand in a queue once; more links mean a loop.
        for (int32_t steps = 0; g != 0 && g != head; ++steps) {
            if (steps > taskRecordCount_)
                break;
            const int32_t index = IndexOfTcb(g);
            // A queued TCB with no task record ends the walk with false, and states already set
            // stay as they are.
            if (index < 0)
                return false;
            if (g == current) {
                taskRecords_[index].SetByte(TaskRecord::kState, TaskRecord::kStateCurrent);
                currentTaskIndex_ = index;
            } else {
                taskRecords_[index].SetByte(TaskRecord::kState, TaskRecord::kStateReady);
            }
            view->load(g);
            g = view->forwardLink();
        }
    }
    return true;
}

bool HandleTable::RefreshLsrTable() {
    // Before 5.2 there is no LSR table, which counts as success.
    if (model_ == nullptr || model_->release() < release::k5_2_0)
        return true;
    if (state().lsrTableRead != 0)
        return true;
    TargetAccess& access = model_->access();
    LsrTable& lsr = model_->lsrTable();
    SymbolRecord clsr = record_.CurrentLsr();
    access.findSymbol("kvo_clsr", clsr, 4);
    record_.SetCurrentLsr(clsr);
    lsr.lcbSize = access.symbolWord("kvo_lcb_size");
    // With no LCB size the flag stays unset, so a later call tries again.
    if (lsr.lcbSize == 0)
        return false;
    state().lsrTableRead = 1;
    // Example: first 0x3000, last 0x3060 and LCB size 0x20 give 0x60 / 0x20 + 1 = 4 LCBs.
    const PoolDescriptor pool = record_.LcbPool();
    // First and last are both LCBs, so the pool holds one more than the span.
    lsr.capacity = pool.last.value >= pool.first.value
                       ? (pool.last.value - pool.first.value) / lsr.lcbSize + 1
                       : 0;
    lsr.currentAddress = access.readWord(clsr.address);
    lsr.records.clear();
    lsr.currentIndex = -1;
    ControlBlockPool* lcbs = model_->pool(PoolType::kLcb);
    if (lcbs == nullptr || lcbs->view() == nullptr)
        return false;
    // The LCB pool is loaded only when empty, with once set, and each named LCB is added to the
    // handle names as it is read.
    if (lcbs->addresses().empty()) {
        lcbs->loadPool(pool.first.value, pool.last.value, true,
                       [this](uint32_t a, const std::string& n) { AddNameIndex(a, n); });
    }
    CbBaseClass* view = lcbs->view();
    for (size_t i = 0; i < lsr.capacity; ++i) {
        // recordAddress also makes record i current in the LCB view, and the field reads below
        // depend on that; 0 means past the loaded records.
        const uint32_t address = lcbs->recordAddress(i);
        if (address == 0)
            break;
        // Records whose normalised type is not 18 are skipped and get no LSR entry.
        if (view->normalisedType() != 18)
            continue;
        LsrRecord r;
        r.lcbAddress = view->field(CbBaseClass::kSlotOwnAddress);
        r.word65 = view->field(65);
        r.word48 = view->field(48);
        r.word12 = view->field(12);
        r.stackStart = view->field(13);
        r.stackEnd = view->field(14);
        r.word17 = view->field(17);
        r.byte8 = static_cast<uint8_t>(view->field(8));
        r.byte44 = static_cast<uint8_t>(view->field(44));
        r.flag9 = view->field(9) != 0 ? 1 : 0;
        r.flag10 = view->field(10) != 0 ? 1 : 0;
        r.type = 18;
        r.byte16 = static_cast<uint8_t>(view->field(16));
        // The current index is the position in records, which differs from i when LCBs have been
        // skipped.
        if (address == lsr.currentAddress) {
            lsr.currentIndex = static_cast<int32_t>(lsr.records.size());
        }
        lsr.records.push_back(r);
    }
    // Names need the current LSR, so they come last.
    for (LsrRecord& r : lsr.records) {
        const std::string name = NameOfHandle(r.lcbAddress, true);
        // The current LSR's name is cut to 19 characters and bracketed, as HandleNameDecorated
        // does.
        r.name = r.lcbAddress == lsr.currentAddress ? "[" + name.substr(0, 19) + "]" : name;
    }
    return true;
}

void HandleTable::Refresh() const {
    if (model_ == nullptr || refreshing_)
        return;
    // The guard makes any Refresh reached again while the model is refreshing return at once.
    refreshing_ = true;
    model_->RefreshControlBlocks();
    refreshing_ = false;
}

uint32_t HandleTable::CurrentTask() const {
    return record_.CurrentTask().value;
}

uint32_t HandleTable::CurrentLsr() const {
    return record_.CurrentLsr().value;
}

int32_t HandleTable::IndexOfTcb(uint32_t tcb) const {
    // A tcb of 0 stands for the current task; if that is also 0, the result is -1.
    const int64_t c = tcb != 0 ? tcb : CurrentTask();
    if (c == 0)
        return -1;
    int64_t limit = taskRecordCount_;
    const TcbBaseClass* view = model_ != nullptr ? model_->tcbView() : nullptr;
    if (view != nullptr && view->tcbSize() > 0) {
        const int64_t first = record_.TcbPool().first.value;
        if (c < first)
            return -1;
        // A TCB's pool position bounds the records to search, since records are filled in pool
        // order. Example: a TCB three strides past the first can be at most record 4.
        limit = std::min<int64_t>(limit, (c - first) / view->tcbSize() + 1);
    }
    limit = std::min<int64_t>(limit, static_cast<int64_t>(taskRecords_.size()) - 1);
    for (int64_t i = 1; i <= limit; ++i) {
        if (taskRecords_[i].tcbAddress() == c)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t HandleTable::TaskIndexOfTcb(uint32_t tcb) {
    Refresh();
    return IndexOfTcb(tcb);
}

std::string HandleTable::TaskName(int32_t index) {
    Refresh();
    if (index < 1 || index > taskRecordCount_ ||
        static_cast<size_t>(index) >= taskRecords_.size()) {
        return {};
    }
    const TaskRecord& r = taskRecords_[index];
    const std::string name = r.Name();
    // The current task is shown in parentheses, recognised either by its index or by matching the
    // current task address.
    const bool current =
        index == currentTaskIndex_ || (r.tcbAddress() != 0 && r.tcbAddress() == CurrentTask());
    return current ? "(" + name + ")" : name;
}

void HandleTable::Reindex() const {
    if (indexed_)
        return;
    byHandle_.clear();
    bySecondKey_.clear();
    const size_t n = std::min(pairs_.size(), names_.size());
    for (size_t i = 0; i < n; ++i) {
        // Entries named ct stay in the lists but are left out of both lookup maps.
        if (names_[i] == "ct")
            continue;
        byHandle_.emplace(pairs_[i].handle, static_cast<uint32_t>(i));
        bySecondKey_.emplace(pairs_[i].secondKey, static_cast<uint32_t>(i));
    }
    indexed_ = true;
}

std::string HandleTable::NameOfHandle(uint32_t handle, bool prefix) const {
    if (handle == 0)
        return "NULL";
    if (handle == 0xFFFFFFFFu)
        return "INF";
    Reindex();
    const auto it = byHandle_.find(handle);
    if (it != byHandle_.end())
        return names_[it->second];
    // An unknown handle falls back to its eight-digit hex value, with 0x only when prefix is set.
    return StrFormat(prefix ? "0x%8.8x" : "%8.8x", handle);
}

std::string HandleTable::HandleName(uint32_t handle, bool prefix) {
    Refresh();
    return NameOfHandle(handle, prefix);
}

std::string HandleTable::HandleNameDecorated(uint32_t handle) {
    Refresh();
    const std::string name = NameOfHandle(handle, true);
    // The current task is marked with parentheses and the current LSR with brackets, each name cut
    // to 19 characters first.
    if (handle != 0 && handle == CurrentTask())
        return "(" + name.substr(0, 19) + ")";
    if (handle != 0 && handle == CurrentLsr())
        return "[" + name.substr(0, 19) + "]";
    return name;
}

std::optional<std::string> HandleTable::FindSecondKey(uint32_t key) const {
    if (key == 0)
        return std::string("NULL");
    if (key == 0xFFFFFFFFu)
        return std::string("INF");
    Reindex();
    const auto it = bySecondKey_.find(key);
    if (it != bySecondKey_.end())
        return names_[it->second];
    return std::nullopt;
}

std::optional<std::string> HandleTable::NameOfSecondKey(uint32_t key) const {
    Refresh();
    return FindSecondKey(key);
}

std::string HandleTable::NameOfSecondKeyText(uint32_t key) {
    Refresh();
    // Without a match, the key is shown as 0x followed by eight hex digits.
    return FindSecondKey(key).value_or(StrFormat("0x%8.8x", key));
}

std::string HandleTable::DisplayName(uint32_t handle) const {
    Refresh();
    return NameOfHandle(handle, true);
}

void HandleTable::AddNameIndex(uint32_t address, const std::string& name) {
    // Below 4.2 no names are added. Names are also dropped when empty, when the table is full, or
    // when the address is already a handle.
    if (model_ != nullptr && model_->release() < release::k4_2_0)
        return;
    if (name.empty() || pairs_.size() >= kMaxHandles)
        return;
    for (const HandlePair& pair : pairs_) {
        if (pair.handle == address)
            return;
    }
    // Added entries use the address as handle and 0 as second key, and the record's handle count
    // is updated to match.
    pairs_.push_back({address, 0});
    names_.push_back(name.substr(0, TaskRecord::kNameMax));
    Invalidate();
    record_.SetHandleTableCount(static_cast<uint32_t>(pairs_.size()));
}

}  // namespace kvo
