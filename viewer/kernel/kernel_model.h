#pragma once
// KernelModel: everything the viewer knows about the kernel on the target,
// as one session-owned object (one per process). It runs the live start-up
// (CheckTarget, InitialiseTarget, ReadPoolDescriptors, ReadTargetExtras),
// chooses the version views and owns them, the control-block pools, the
// handle table and the LSR table. The configuration record it fills belongs
// to the capture session and is shared with the file reader.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "viewer/kernel/cb_pool.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_errors.h"
#include "viewer/kernel/kernel_facts.h"
#include "viewer/kernel/lsr_table.h"
#include "viewer/kernel/session_state.h"
#include "viewer/kernel/target_access.h"
#include "viewer/kernel/tcb_view.h"

namespace kvo {

class Notifier;

// What the start-up needs from the session around the model. The session
// implements every member; a model standing alone (tests, benchmarks) gets
// one in which each member does nothing.
class KernelModelSession {
  public:
    virtual ~KernelModelSession() = default;

    // Starts the command channel when it is not running and returns the
    // port to use (null: none).
    virtual TargetPort* StartChannel() = 0;
    // The "diagnostics" setting (bit value 4: report the tl_ready word).
    virtual uint32_t Diagnostics() = 0;
    // Re-reads the settings sections the start-up depends on.
    virtual void ReloadStartupSettings() = 0;
    // Re-reads the [CONFIGS] settings section.
    virtual void ReloadConfigsSection() = 0;
    // Creates the other session objects (event store, profile, resource
    // usage, region list, diagnostics log) when they do not exist yet.
    virtual void CreateSessionObjects() = 0;
    // Adds a memory area of the target to the memory map's region list.
    virtual void AddMemoryRegion(const std::string& name,
                                 uint32_t address,
                                 uint32_t size,
                                 uint32_t type) = 0;
    // Resets the profile tables, sized from the record when profiling is
    // built in (kvo_rtcb exists).
    virtual void ResetProfileTables(bool profilingBuiltIn) = 0;
    // Loads the capture (LocateAndLoad).
    virtual void LocateAndLoad() = 0;
    // Empties the stack-scan results after a successful check.
    virtual void ResetStackScanResults() = 0;
    // Receives the value of kvo_evben (the event logging mask).
    virtual void SetEventBufEnable(uint32_t mask) = 0;
};

// Control-block pool types; the values are the kernel's type codes, which
// also choose each pool's record view.
enum class PoolType : uint8_t {
    kBcb = 34,
    kMcb = 3,
    kMucb = 17,
    kPcb = 1,
    kPicb = 4,
    kQcb = 40,
    kTmcb = 7,
    kEgcb = 37,
    kEqcb = 14,
    kScb = 15,
    kXcb = 10,
    kLcb = 18,
};

constexpr uint8_t PoolTypeCode(PoolType type) {
    return static_cast<uint8_t>(type);
}

class KernelModel {
  public:
    // Pool types in creation order; the last five exist from 5.2 on.
    static constexpr std::array<PoolType, 12> kPoolTypes = {
        PoolType::kBcb,  PoolType::kMcb, PoolType::kMucb, PoolType::kPcb,
        PoolType::kPicb, PoolType::kQcb, PoolType::kTmcb, PoolType::kEgcb,
        PoolType::kEqcb, PoolType::kScb, PoolType::kXcb,  PoolType::kLcb};
    static constexpr size_t kClassicPoolCount = 7;
    // Tasks beyond this are not kept: the count comes from the target.
    static constexpr uint32_t kMaxTasks = 4096;
    static constexpr uint32_t kReadyWord = 119;
    static constexpr uint32_t kFirstStartWord = 0x11223344;

    // Region type and control size of the kvo_heap control block that
    // kernels 4.3.0 to 4.4.0 keep (24 bytes from 4.4.0 on).
    static constexpr uint32_t kHeapControlRegionType = 0x400001;
    static constexpr uint32_t kHeapControlSize = 20;
    static constexpr uint32_t kHeapControlSize440 = 24;

    KernelModel(KernelConfigRecord& record, Notifier& notifier, KernelModelSession& session);
    // A model with no session around it.
    KernelModel(KernelConfigRecord& record, Notifier& notifier);
    KernelModel(const KernelModel&) = delete;
    KernelModel& operator=(const KernelModel&) = delete;

    // The port requests go to (null: no channel; reads yield zeros).
    void SetPort(TargetPort* port) { access_.SetPort(port); }
    TargetAccess& access() { return access_; }
    KernelConfigRecord& record() { return record_; }
    const KernelConfigRecord& record() const { return record_; }
    // What this session has read and done; starts from the words the record
    // holds at their places.
    SessionState& state() { return state_; }
    const SessionState& state() const { return state_; }
    Notifier& notifier() { return notifier_; }

    // Start-up.
    bool CheckTarget();
    bool InitialiseTarget();
    void ReadPoolDescriptors();
    void ReadTargetExtras();
    // Creates the TCB view for kernelVersion when it does not exist yet, and
    // the error-name table when there is none for kernelVersion (data-file
    // mode calls it after each load).
    void SelectVersionViews();
    // Data-file mode: the kernel version read from the file. Also takes the
    // MPU flag from the record.
    void SetKernelVersion(uint32_t version);

    // Reads every control-block pool once per capture (refreshing the handle
    // table first when needed).
    bool RefreshControlBlocks();

    // Globals of the model.
    uint32_t kernelVersion() const { return facts_.kernelVersion; }
    KernelRelease release() const { return facts_.release(); }
    const KernelFacts& facts() const { return facts_; }
    uint32_t processorWord() const { return processorWord_; }
    uint32_t processorBits() const { return processorWord_ & 3; }
    bool susplocPresent() const { return susplocPresent_; }
    bool ctstartPresent() const { return facts_.ctstartPresent; }
    uint32_t booleanSize() const { return booleanSize_; }
    uint32_t cachedInit() const { return cachedInit_; }
    bool firstStart() const { return firstStart_; }
    bool initialised() const { return initialised_; }
    bool lastResult() const { return lastResult_; }
    bool targetReadyNotice() const { return targetReadyNotice_; }
    void ClearTargetReadyNotice() { targetReadyNotice_ = false; }

    TcbBaseClass* tcbView() const { return tcbView_.get(); }
    kvoErrorsBaseClass* errorTable() const { return errorTable_.get(); }
    HandleTable& handleTable() { return handleTable_; }
    const HandleTable& handleTable() const { return handleTable_; }
    LsrTable& lsrTable() { return lsrTable_; }
    // The pool of a control-block type, or null when it was not created.
    ControlBlockPool* pool(PoolType type) const;
    // Descriptor offset in the record of a pool type (0: none).
    static uint32_t PoolDescriptorOffset(PoolType type);

    // Clears the loaded-once flags of the pools (a new capture starts).
    void ResetPoolFlags();

  private:
    bool ReadConfiguration();
    bool ReadHeap(KernelRelease version);
    void ReadMpuSize(KernelRelease version);
    bool FindInto(const std::string& name, uint32_t offset, int32_t width = 4);
    bool FindEitherInto(const std::string& name,
                        const std::string& fallback,
                        uint32_t offset,
                        int32_t width = 4);
    void CreatePools();
    void ReadSystemStack();
    uint32_t ReadTlReady();
    ControlBlockPool::NameSink NameSink();

    KernelConfigRecord& record_;
    Notifier& notifier_;
    KernelModelSession& session_;
    SessionState state_;  // before handleTable_, which refers to it
    TargetAccess access_;
    KernelFacts facts_;
    uint32_t processorWord_ = 0;
    bool susplocPresent_ = false;
    uint32_t booleanSize_ = 0;
    uint32_t cachedInit_ = 0;
    bool firstStart_ = true;
    bool initialised_ = false;
    bool busy_ = false;
    bool lastResult_ = false;
    bool targetReadyNotice_ = false;
    std::unique_ptr<TcbBaseClass> tcbView_;
    std::unique_ptr<kvoErrorsBaseClass> errorTable_;
    uint32_t errorTableVersion_ = 0;  // the kernel version errorTable_ was made for
    std::array<std::unique_ptr<ControlBlockPool>, kPoolTypes.size()> pools_;
    HandleTable handleTable_;
    LsrTable lsrTable_;
};

}  // namespace kvo
