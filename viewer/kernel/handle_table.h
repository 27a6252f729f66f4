#pragma once
// HandleTable: the viewer's copy of the kernel's handle table (handle, name
// address and name), extended with the names of every control block read, and
// one 80-byte task record per task with its ready-queue state. Filled live
// from the target or taken unchanged from a capture; answers every display
// name question.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/kernel/capture_tables.h"
#include "viewer/kernel/handle_names.h"
#include "viewer/kernel/session_state.h"

namespace kvo {

class KernelConfigRecord;
class KernelModel;

// One task as the displays see it; the raw 80 bytes travel in captures.
struct TaskRecord {
    static constexpr size_t kSize = 80;
    enum Offset : uint32_t {
        kTcbAddress = 0,
        kName = 4,  // 24 bytes: at most 22 characters and a NUL
        kFlags = 28,
        kNormalisedType = 32,
        kStoredType = 33,
        kByte34 = 34,
        kByte35 = 35,
        kState = 36,
        kByte37 = 37,
        kTimerWord = 40,
        kWord44 = 44,
        kForwardLink = 48,
        kWord52 = 52,
        kWord56 = 56,
        kWord60 = 60,
        kHighWater = 64,
        kStackSize = 68,
        kStackStart = 72,
        kStackTop = 76,
    };
    static constexpr uint8_t kStateCurrent = 153;
    static constexpr uint8_t kStateReady = 102;
    static constexpr uint8_t kStateOldKernel = 51;
    static constexpr size_t kNameMax = 22;

    std::array<uint8_t, kSize> bytes{};

    uint32_t Word(uint32_t offset) const;
    void SetWord(uint32_t offset, uint32_t value);
    uint8_t Byte(uint32_t offset) const { return offset < kSize ? bytes[offset] : 0; }
    void SetByte(uint32_t offset, uint8_t value) {
        if (offset < kSize)
            bytes[offset] = value;
    }
    std::string Name() const;
    void SetName(const std::string& name);

    uint32_t tcbAddress() const { return Word(kTcbAddress); }
    uint32_t flags() const { return Word(kFlags); }
    uint8_t state() const { return Byte(kState); }
    uint32_t highWater() const { return Word(kHighWater); }
    uint32_t stackSize() const { return Word(kStackSize); }
    uint32_t stackStart() const { return Word(kStackStart); }
    uint32_t stackTop() const { return Word(kStackTop); }
};

class HandleTable : public HandleNames {
  public:
    static constexpr size_t kMaxHandles = 2000;
    static constexpr uint32_t kNameCapacity = 23;  // at most 22 characters
    // Bounds a corrupt ready queue: levels walked.
    static constexpr uint32_t kMaxReadyLevels = 1024;

    // A table with session state of its own, taken from the record's words.
    explicit HandleTable(KernelConfigRecord& record);
    // A table that keeps its read flags in `state` (its model's).
    HandleTable(KernelConfigRecord& record, SessionState* state);

    // The model that refreshes the table from the target; without one the
    // table is used as loaded.
    void AttachModel(KernelModel* model) { model_ = model; }

    // Empties the table, sized for `numTasks` tasks (a start-up).
    void Reset(uint32_t numTasks);
    // Takes the tables of a capture unchanged.
    void LoadFromCapture(const CaptureTables& tables);
    // The tables in capture form (for writers and for tests).
    CaptureTables ToCapture() const;

    // Live refreshes, each once per capture (flags in the record).
    bool RefreshHandles();
    bool RefreshTasks();
    void ReadCurrentValues();
    bool RefreshLsrTable();

    // Name and index operations; each refreshes the control blocks first
    // when a model is attached.
    int32_t TaskIndexOfTcb(uint32_t tcb);
    std::string TaskName(int32_t index);
    std::string HandleName(uint32_t handle, bool prefix);
    std::string HandleNameDecorated(uint32_t handle);
    // "NULL" for 0, "INF" for 0xFFFFFFFF, the name of the first pair whose
    // second key matches, else empty (the caller formats the key).
    std::optional<std::string> NameOfSecondKey(uint32_t key) const override;
    // As above, but a key without a name is given as "0x%8.8x".
    std::string NameOfSecondKeyText(uint32_t key);
    void AddNameIndex(uint32_t address, const std::string& name);

    // HandleNames.
    std::string DisplayName(uint32_t handle) const override;

    // Contents.
    size_t handleCount() const { return pairs_.size(); }
    const std::vector<HandlePair>& pairs() const { return pairs_; }
    const std::vector<std::string>& names() const { return names_; }
    int32_t taskRecordCount() const { return taskRecordCount_; }
    int32_t currentTaskIndex() const { return currentTaskIndex_; }
    const std::vector<TaskRecord>& taskRecords() const { return taskRecords_; }
    std::vector<TaskRecord>& mutableTaskRecords() { return taskRecords_; }
    const std::vector<uint32_t>& taskWords() const { return taskWords_; }

  private:
    void Refresh() const;
    int32_t IndexOfTcb(uint32_t tcb) const;
    std::string NameOfHandle(uint32_t handle, bool prefix) const;
    std::optional<std::string> FindSecondKey(uint32_t key) const;
    bool WalkReadyQueue();
    uint32_t CurrentTask() const;
    uint32_t CurrentLsr() const;

    // Index of the first usable pair per handle and per second key, so a
    // name costs one look-up even with 2000 pairs; rebuilt after changes.
    void Reindex() const;
    void Invalidate() { indexed_ = false; }

    SessionState& state() { return shared_ != nullptr ? *shared_ : own_; }

    KernelConfigRecord& record_;
    SessionState* shared_ = nullptr;
    SessionState own_;
    KernelModel* model_ = nullptr;
    mutable bool indexed_ = false;
    mutable std::unordered_map<uint32_t, uint32_t> byHandle_;
    mutable std::unordered_map<uint32_t, uint32_t> bySecondKey_;
    std::vector<HandlePair> pairs_;
    std::vector<std::string> names_;
    std::vector<TaskRecord> taskRecords_;
    std::vector<uint32_t> taskWords_;
    int32_t taskRecordCount_ = 0;
    int32_t currentTaskIndex_ = -1;
    bool firstRefreshDone_ = false;
    mutable bool refreshing_ = false;
};

}  // namespace kvo
