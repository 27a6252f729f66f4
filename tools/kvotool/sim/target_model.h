#pragma once
// TargetModel: the static side of a simulated kvo target: its tasks, LSRs,
// ISRs and kernel objects with handles, names and addresses, the services of
// its kernel generation that the model calls, and the memory layout that the
// configuration record, handle table and region table describe. Built once
// from the options; the run (KernelSimulation) only reads it.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kvotool/sim/gen_options.h"

namespace kvo::sim {

// What a handle stands for; services pick their object parameters by it.
enum class Family : uint8_t {
    kTask,
    kLsr,
    kIsr,
    kSemaphore,
    kMutex,
    kExchange,
    kEventQueue,
    kEventGroup,
    kPipe,
    kBlockPool,
    kTimer,
    kHeap,
    kPortal,
    kUserEvent,
    kOther,
    kCount
};

struct SimObject {
    std::string name;  // at most 21 characters
    uint32_t handle = 0;
    uint32_t nameAddress = 0;  // second key of the handle table
    Family family = Family::kOther;
};

// How a task spends its life between bursts of work.
enum class TaskPattern : uint8_t {
    kEventDriven,  // waits on the semaphore an LSR signals
    kPeriodic,     // sleeps a number of ticks
    kWorker,       // waits on its own semaphore, signalled by other tasks
};

struct SimTask {
    SimObject object;
    uint32_t priority = 0;  // ready-queue level, 0 = the null task's
    TaskPattern pattern = TaskPattern::kPeriodic;
    uint32_t semaphore = 0;   // index into Objects(kSemaphore) for waiting tasks
    uint32_t sleepTicks = 1;  // periodic tasks
    uint32_t stackStart = 0;  // lowest address (the end the stack grows toward)
    uint32_t stackSize = 0;
    uint32_t stackBase = 0;    // bytes in use whenever the task runs
    uint32_t stackPeak = 0;    // deepest use the task can reach
    bool sharedStack = false;  // taken from the stack pool
};

struct SimIsr {
    SimObject object;
    uint32_t priority = 0;  // higher nests into lower
    uint32_t periodUs = 0;  // mean distance between interrupts (tick ISR: exact)
    int32_t lsr = -1;       // LSR it invokes, index into Lsrs(); -1 none
};

struct SimService {
    uint16_t id = 0;
    int row = 0;
    uint8_t logged = 0;  // parameters the kernel logs (top four bits of the id)
    uint8_t kinds[6] = {};
    uint8_t returnKind = 0;
    Family family = Family::kOther;
    bool portal = false;
};

class TargetModel {
  public:
    // Fixed places of the simulated target.
    static constexpr uint32_t kRamBase = 0x20000000;
    static constexpr uint32_t kRamSize = 0x00080000;
    static constexpr uint32_t kExtRamBase = 0x60000000;
    static constexpr uint32_t kFlashBase = 0x08000000;
    static constexpr uint32_t kTcbPool = 0x20010000;
    static constexpr uint32_t kTcbStride = 0x100;
    static constexpr uint32_t kSystemStackTop = 0x2001F000;
    static constexpr uint32_t kSystemStackEnd = 0x20020000;
    static constexpr uint32_t kLcbPool = 0x2001E000;  // LSR control blocks (5.2 on)
    static constexpr uint32_t kLcbStride = 0x20;
    static constexpr uint32_t kObjectPools = 0x20071000;  // one span per object family
    static constexpr uint32_t kObjectPoolSpan = 0x1000;
    static constexpr uint32_t kObjectStride = 0x10;
    static constexpr uint32_t kBcbPool = 0x2007B000;
    static constexpr uint32_t kMcbPool = 0x2007B800;
    static constexpr uint32_t kQcbPool = 0x2007C000;
    static constexpr uint32_t kPrintRingAddress = 0x60000000;
    static constexpr uint32_t kEventBufferStart = 0x60020000;
    static constexpr uint32_t kHeapStart = 0x20030000;
    static constexpr uint32_t kHeapSize = 0x10000;
    static constexpr uint32_t kStackArea = 0x20040000;
    static constexpr uint32_t kStackAreaSize = 0x00030000;
    static constexpr uint32_t kStackPoolStart = 0x20070000;
    static constexpr uint32_t kStackPoolEntries = 4;
    static constexpr uint32_t kStackPoolEntrySize = 0x400;
    static constexpr uint32_t kPriorities = 16;
    static constexpr uint32_t kLsrQueueSize = 32;

    explicit TargetModel(const GenOptions& options);

    const GenOptions& options() const { return options_; }
    uint32_t kernelVersion() const { return options_.kernelVersion; }
    KernelRelease release() const { return options_.release(); }
    bool OldFormat() const { return release() < release::k4_1_0; }
    bool Mpu() const { return release() >= release::k4_4_0; }

    // Task 0 is the null task; LSR 0 the kernel's tick LSR; ISR 0 the tick ISR.
    const std::vector<SimTask>& Tasks() const { return tasks_; }
    const std::vector<SimObject>& Lsrs() const { return lsrs_; }
    const std::vector<SimIsr>& Isrs() const { return isrs_; }
    const std::vector<SimObject>& Objects(Family family) const {
        return objects_[static_cast<int>(family)];
    }
    // Every named handle in handle-table order: the tasks first (in task
    // record order, as the profile columns expect), then everything else.
    const std::vector<SimObject>& HandleTable() const { return handleTable_; }

    // Services by role, for the kernel generation of the options.
    const std::vector<SimService>& PlainServices() const { return plain_; }
    const std::vector<SimService>& LsrServices() const { return lsrSafe_; }
    const std::vector<SimService>& PortalServices() const { return portals_; }
    const SimService& SemSignal() const { return semSignal_; }
    const SimService& SemTest() const { return semTest_; }
    const SimService& TaskSleep() const { return taskSleep_; }
    const SimService& TaskStart() const { return taskStart_; }

    uint32_t TcbAddress(uint32_t taskIndex) const { return kTcbPool + taskIndex * kTcbStride; }
    // First control block of an object family's pool.
    static uint32_t PoolBase(Family family) {
        return kObjectPools + static_cast<uint32_t>(family) * kObjectPoolSpan;
    }

  private:
    void BuildTasks(uint64_t seed);
    void BuildObjects();
    void BuildServices();
    SimObject Named(const std::string& name, uint32_t handle, Family family);

    GenOptions options_;
    std::vector<SimTask> tasks_;
    std::vector<SimObject> lsrs_;
    std::vector<SimIsr> isrs_;
    std::vector<SimObject> objects_[static_cast<int>(Family::kCount)];
    std::vector<SimObject> handleTable_;
    std::vector<SimService> plain_;
    std::vector<SimService> lsrSafe_;
    std::vector<SimService> portals_;
    SimService semSignal_;
    SimService semTest_;
    SimService taskSleep_;
    SimService taskStart_;
    uint32_t nextNameAddress_ = kRamBase + 0x2000;
};

// The family a service works on, from its name ("kvo_SemTest()" -> semaphore).
Family FamilyOfService(const std::string& name);

}  // namespace kvo::sim
