#pragma once
// Lays out a consistent kvo target in a SimulatedTarget for any kernel
// release from 4.0 to 5.2: the kvo_cf structure in that release's layout, the
// TCB pool with TCBs in its layout, control-block pools, the handle table,
// the ready queue, the tl_ready handshake word and stacks filled with the fill
// pattern. Tests, the substitute plug-in and the simulator share it.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "viewer/kernel/simulated_target.h"

namespace kvo {

struct SimulatedTask {
    enum State : uint8_t { kReady, kWaiting, kCurrent };
    std::string name;
    uint32_t priority = 1;  // ready-queue level
    uint32_t stackSize = 512;
    uint32_t stackUsed = 128;  // bytes at the top that no longer hold the pattern
    State state = kReady;
};

// A named kernel object in one of the control-block pools.
struct SimulatedObject {
    uint8_t typeCode = 40;  // pool type code: 34 BCB, 3 MCB, 17 MUCB, 1 PCB, 4 PICB,
                            // 40 QCB, 7 TMCB, 37 EGCB, 14 EQCB, 15 SCB, 10 XCB, 18 LCB
    std::string name;       // empty: the block has no name
};

struct SimulatedTargetConfig {
    uint32_t kernelVersion = 0x520;
    bool mpu = false;
    uint32_t tlReady = 0x11223344;  // handshake word as the support module leaves it
    uint32_t ticksPerSecond = 1000;
    uint32_t priorities = 8;
    uint32_t extensionWords = 0;  // application words behind each TCB
    uint32_t spareTcbs = 2;       // free TCBs at the end of the pool
    uint32_t stackFill = 0xCDCDCDCD;
    bool defineStackFill = true;  // ob_stk_fill_val present
    uint32_t stackPad = 16;
    uint32_t numErrors = 85;
    bool defineNumErrors = true;  // tl_KVO_NUM_ERRORS present
    bool stackTest = true;
    uint32_t eventBufferSize = 0x1000;
    uint32_t kvoInit = 1;                  // 0: the kernel has not run far enough
    std::vector<SimulatedTask> tasks;      // empty: a default set
    std::vector<SimulatedObject> objects;  // empty: a default set
    // Names of symbols to leave out, to model incomplete builds.
    std::vector<std::string> omitSymbols;
};

// Where the builder put things, for checks against what the model reads.
struct SimulatedTargetLayout {
    uint32_t kernelVersion = 0;
    uint32_t tlReadyAddress = 0;
    uint32_t configAddress = 0;
    uint32_t numTasks = 0;  // configured tasks, null task included
    uint32_t tcbFirst = 0;
    uint32_t tcbLast = 0;
    uint32_t tcbStride = 0;
    uint32_t tcbBaseSize = 0;
    uint32_t nullTcb = 0;
    std::vector<uint32_t> taskTcbs;  // per configured task, in config order
    uint32_t currentTcb = 0;
    uint32_t readyQueue = 0;
    uint32_t handleTable = 0;
    uint32_t handleCount = 0;
    std::map<std::string, uint32_t> objects;  // name -> control-block address
    uint32_t currentLcb = 0;
    uint32_t systemStackTop = 0;
    uint32_t systemStackEnd = 0;
    // The configuration words carried by kvo_cf, as the record should hold
    // them (index -> value); words the model derives are not listed.
    std::map<uint32_t, uint32_t> configWords;
};

class TargetImageBuilder {
  public:
    static constexpr uint32_t kRamBase = 0x20000000;
    static constexpr uint32_t kRamSize = 0x00100000;

    explicit TargetImageBuilder(SimulatedTargetConfig config);

    // Lays the image out in `target` (which must be empty) and returns the
    // layout. Fails (returns a layout with kernelVersion 0) when the
    // configuration cannot fit.
    SimulatedTargetLayout Build(SimulatedTarget& target);

    static std::vector<SimulatedTask> DefaultTasks();
    static std::vector<SimulatedObject> DefaultObjects(uint32_t kernelVersion);

  private:
    uint32_t Allocate(uint32_t size, uint32_t align = 8);
    void Define(const std::string& name, uint32_t address, uint32_t size = 4);
    uint32_t Variable(const std::string& name, uint32_t value, uint32_t size = 4);
    uint32_t String(const std::string& text);

    SimulatedTargetConfig config_;
    SimulatedTarget* target_ = nullptr;
    uint32_t next_ = kRamBase;
    bool full_ = false;
};

}  // namespace kvo
