#pragma once
// KernelSimulation: runs the model of a kvo target in time. A priority
// scheduler with a null task, device and tick interrupts that nest and hand
// work to LSRs, tasks that call services (some of which suspend them), signal
// each other, raise errors, log user events and prints, call portals and stop
// and restart. Every event goes to the RecordWriter as it happens; the time
// each task, LSR, ISR and the kernel spends is accounted into profile frames,
// and what the capture's tables must show at the end is kept in a RunSummary.

#include <cstdint>
#include <vector>

#include "tools/kvotool/sim/print_ring.h"
#include "tools/kvotool/sim/record_writer.h"
#include "tools/kvotool/sim/sim_random.h"
#include "tools/kvotool/sim/target_model.h"

namespace kvo::sim {

struct TaskOutcome {
    uint32_t highWater = 0;  // deepest stack use seen, bytes
    uint32_t depthNow = 0;   // stack use at the end
    bool current = false;
    bool ready = false;  // in the ready queue (the current task included)
    bool stopped = false;
    uint32_t timerTicks = 0;  // ticks left of a pending timeout
};

inline constexpr uint32_t kErrorBufferEntries = 32;
inline constexpr uint32_t kNumErrorCodes = 85;  // tl_KVO_NUM_ERRORS of the target

struct RunSummary {
    uint64_t endTime = 0;       // model counts since boot
    uint64_t elapsedTicks = 0;  // kernel ticks since boot
    uint32_t currentTask = 0;   // index into TargetModel::Tasks()
    std::vector<TaskOutcome> tasks;
    uint32_t lsrQueuePeak = 0;
    uint32_t errors = 0;  // error records logged by the kernel
    // The kernel's error buffer: a ring of kErrorBufferEntries 12-byte
    // entries (tick count, error number, causing handle) as the kernel
    // keeps them, and the last error number.
    std::vector<uint8_t> errorBuffer;
    uint32_t lastError = 0;
    // Profile frames present, oldest first, frame-major with `columns` counters.
    uint32_t profileFrames = 0;
    uint32_t profileColumns = 0;
    uint32_t countsPerTick = 0;
    std::vector<uint32_t> profileCounters;
    std::vector<uint8_t> printRing;  // the ring as the file carries it (empty: none)
    uint32_t printRingWrite = 0;
    uint32_t printEntries = 0;
};

class KernelSimulation {
  public:
    // Counts per second of the model clock for these options.
    static uint64_t FineHz(const GenOptions& options);

    KernelSimulation(const TargetModel& model, RecordWriter& writer);

    // Runs until the writer has its records (or failed).
    RunSummary Run();

  private:
    static constexpr int kOwnerLsr = -1;
    static constexpr int kOwnerIsr = -2;
    static constexpr int kOwnerKernel = -3;
    static constexpr uint64_t kNever = ~0ull;

    enum class State : uint8_t { kReady, kWaiting, kStopped };
    struct TaskState {
        State state = State::kReady;
        bool fresh = true;  // runs for the first time since (re)start
        uint32_t burst = 0;
        int32_t waitSem = -1;
        uint64_t wakeAt = kNever;
        uint64_t restartAt = kNever;
        uint32_t highWater = 0;
        uint32_t depth = 0;
    };
    struct IsrState {
        uint64_t next = 0;
    };

    uint64_t Us(uint64_t us) const;
    void Spend(uint64_t counts);
    void Charge(int owner, uint64_t from, uint64_t to);
    void Logged() { Spend(recordCost_); }
    uint32_t Handle(uint32_t task) const { return model_.Tasks()[task].object.handle; }

    std::size_t DueIsr() const;
    void Idle(uint64_t until);
    void RunIsr(std::size_t k, uint32_t depth);
    void ScheduleNext(std::size_t k);
    void Invoke(uint32_t lsr, uint32_t subject, uint32_t param);
    void RunLsrs();
    void RunLsr(uint32_t lsr);
    void TickLsr();
    void Reschedule();
    void TaskStep();
    void Block(uint32_t task);
    void Wake(uint32_t task);
    void Signal(uint32_t sem);
    void RecomputeNextWake();
    uint32_t NewBurst() { return rng_.Between(2, 12); }

    // One service call with its return; returns the value returned.
    void Call(const SimService& s,
              uint32_t caller,
              bool fromLsr,
              uint32_t firstObject,
              bool suspend,
              bool fail);
    uint32_t ParameterValue(uint8_t kind, Family family, uint32_t position, uint32_t firstObject);
    uint32_t ReturnValue(const SimService& s, uint32_t firstObject, bool fail);
    uint32_t AnyHandle(Family family);
    void TouchStack(uint32_t task);
    void UserPrint(uint32_t task);
    void UserEvent(uint32_t task);
    // Logs an error and keeps it in the error buffer.
    void RaiseError(uint32_t second, uint32_t number, uint32_t source, bool withOffset);

    const TargetModel& model_;
    const GenOptions& options_;
    RecordWriter& writer_;
    SimRandom rng_;
    PrintRing ring_;

    uint64_t fineHz_;
    uint64_t countsPerTick_;
    uint64_t recordCost_;
    uint64_t maxIdleGap_;
    uint64_t now_ = 0;
    int owner_ = 0;
    uint32_t current_ = 0;
    std::vector<TaskState> tasks_;
    std::vector<IsrState> isrs_;
    std::vector<uint32_t> semCount_;
    uint64_t nextWake_ = kNever;
    uint32_t lsrQueue_[TargetModel::kLsrQueueSize] = {};
    uint32_t lsrQueued_ = 0;
    uint32_t lsrQueuePeak_ = 0;
    uint32_t errors_ = 0;
    std::vector<uint8_t> errorBuffer_;
    uint32_t lastError_ = 0;
    uint32_t checkCounter_ = 0;

    // Profile accounting: a ring of frames (one more than the kernel keeps,
    // so the frame being filled never overwrites a finished one).
    bool profiling_ = false;
    uint64_t frameCounts_ = 0;
    uint32_t frameSlots_ = 0;
    uint32_t columns_ = 0;
    uint64_t frameFilled_ = 0;  // index of the frame the ring's newest slot holds
    std::vector<uint64_t> frames_;
};

}  // namespace kvo::sim
