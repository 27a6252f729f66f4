/*
 * Builds every capture table that follows the event buffer from a finished model run.
 * FillCaptureTables sets the header words, fills the kernel configuration record through
 * FillConfig, copies the print ring and the handle table, and adds task records, resource usage,
 * memory regions and profile data. What goes in depends on the kernel release: many fields and
 * tables exist only from a given release on, and several values change form between releases.
 * Kernel variables sit at fixed addresses in the simulated RAM, and the configuration refers to
 * them as symbols that pair a value with an address.
 */
#include "tools/kvotool/sim/capture_tables_writer.h"

#include <algorithm>
#include <array>
#include <string>

#include "viewer/kernel/error_window_state.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"

namespace kvo::sim {

namespace {

using KCR = KernelConfigRecord;

// Kernel variables, at fixed places of the simulated RAM.
enum Variable : uint32_t {
    kVarCurrentTask = 0x20000100,
    kVarReadyTop = 0x20000104,
    kVarHandleChanged = 0x20000108,
    kVarHandlePresent = 0x2000010C,
    kVarHandleStart = 0x20000110,
    kVarHandleNext = 0x20000114,
    kVarNullTask = 0x20000120,
    kVarEventEnable = 0x20000124,
    kVarElapsed = 0x20000128,
    kVarErrorMessage = 0x2000012C,
    kVarReady = 0x20000130,
    kVarErrorCounter = 0x20000134,
    kVarFillValue = 0x20000138,
    kVarRunTime = 0x2000013C,
    kVarNumErrors = 0x20000140,
    kVarFences = 0x20000144,
    kVarEndian = 0x20000148,
    kVarRsaSize = 0x2000014C,
    kVarFreePort = 0x20000150,
    kVarPriorityUp = 0x20000154,
    kVarCurrentLsr = 0x20000158,
    kVarSystemHwm = 0x2000015C,
    kVarSystemHwmValid = 0x20000160,
    kVarLastError = 0x20000164,
    // Tables begin here. The ready queue takes 16 bytes per priority level, the LSR queue 8 bytes
    // per entry and the handle table 8 bytes per handle, as FillConfig and AddRegions compute.
    kVarReadyQueue = 0x20000200,
    kVarConfig = 0x20000400,
    kVarLsrQueue = 0x20000800,
    kVarTimers = 0x20000900,
    kVarHandleTable = 0x20001000,
    kVarMpuTable = 0x2001CE00,
    kVarHeapControl = 0x2001CF00,
    kVarErrorBuffer = 0x2001D400,
};

// SDAR and ADAR are fixed 32 KiB areas. SDAR follows the 128 KiB from 0x20000000, and ADAR follows
// SDAR.
constexpr uint32_t kSdarStart = 0x20020000;
constexpr uint32_t kSdarEnd = 0x20027FFF;
constexpr uint32_t kAdarStart = 0x20028000;
constexpr uint32_t kAdarEnd = 0x2002FFFF;
constexpr uint32_t kFillPattern = 0xCDCDCDCD;
constexpr uint32_t kStackPad = 16;

// A symbol holding `value` at `address`, `width` bytes wide. Calls here pass address 0 where the
// value has no kernel variable of its own.
SymbolRecord Sym(uint32_t value, uint32_t address, uint32_t width = 4) {
    SymbolRecord s;
    s.value = value;
    s.address = address;
    s.width = width;
    return s;
}

// One pool of control blocks: `used` blocks from `first`, `spare` free after.
PoolDescriptor Pool(uint32_t first, uint32_t stride, uint32_t used, uint32_t spare, bool withSize) {
    PoolDescriptor p;
    // The last block lies `total - 1` strides from `first`. For example, first 0x1000, stride
    // 0x40, 3 used and 2 spare give next 0x10C0 and last 0x1100. With no blocks at all, total is
    // clamped to 1, so last equals first.
    const uint32_t total = std::max<uint32_t>(1, used + spare);
    p.first = Sym(first, 0);
    p.next = Sym(first + used * stride, 0);
    p.last = Sym(first + (total - 1) * stride, 0);
    // The size word is written only on request, and FillConfig requests it for the older pools
    // only from release 4.4 on.
    if (withSize)
        p.SetControlBlockSize(static_cast<uint16_t>(stride));
    return p;
}

struct Region {
    uint32_t start;
    uint32_t size;
    uint32_t type;
    // The const member deletes copy assignment, so regions are only constructed and copied.
    const std::string name;
    // The region's value word, which is 0 for every region here except the MPU io region.
    uint32_t value = 0;
};

// Packs a region into 96 bytes: start, inclusive end, size twice, value and type in bytes 0 to 23,
// zeros in 24 to 55, and the name from byte 56. At most 39 name bytes are copied, so byte 95 stays
// zero and ends the name. Start 0x20000000 with size 0x1000 gives end 0x20000FFF.
std::array<uint8_t, 96> EncodeRegion(const Region& r) {
    std::array<uint8_t, 96> b{};
    StoreLe32(b.data(), r.start);
    StoreLe32(b.data() + 4, r.start + r.size - 1);
    StoreLe32(b.data() + 8, r.size);
    StoreLe32(b.data() + 12, r.size);
    StoreLe32(b.data() + 16, r.value);
    StoreLe32(b.data() + 20, r.type);
    const std::size_t n = std::min<std::size_t>(r.name.size(), 39);
    std::copy_n(r.name.data(), n, b.data() + 56);
    return b;
}

void FillConfig(const TargetModel& model,
                const RunSummary& run,
                const EventBufferPlace& buffer,
                KCR& c) {
    const GenOptions& o = model.options();
    const KernelRelease v = o.release();
    const auto& tasks = model.Tasks();
    const uint32_t handles = static_cast<uint32_t>(model.HandleTable().size());

    // run.currentTask indexes Tasks() and must be in range.
    c.SetCurrentTask(Sym(tasks[run.currentTask].object.handle, kVarCurrentTask));
    // From 4.2 on, the ready queue's value is its own address, and before 4.2 it is 0. Its end is
    // set only from 4.2.
    c.SetReadyQueue(Sym(v >= release::k4_2_0 ? uint32_t{kVarReadyQueue} : 0u, kVarReadyQueue));
    if (v >= release::k4_2_0)
        c.SetReadyQueueEnd(Sym(kVarReadyQueue + TargetModel::kPriorities * 16, 0));
    // Top points at the highest level, 16 bytes per level; with 32 levels that is kVarReadyQueue +
    // 0x1F0.
    c.SetReadyQueueTop(Sym(kVarReadyQueue + (TargetModel::kPriorities - 1) * 16, kVarReadyTop));
    c.SetHandleTableChanged(Sym(0, kVarHandleChanged, 1));
    c.SetHandleTablePresent(Sym(1, kVarHandlePresent, 1));
    c.SetHandleTableStart(Sym(kVarHandleTable, kVarHandleStart));
    // The next free handle entry lies 8 bytes past the last handle, so 100 handles give
    // kVarHandleTable + 800.
    c.SetHandleTableNext(Sym(kVarHandleTable + handles * 8, kVarHandleNext));
    c.SetKernelConfig(Sym(0, kVarConfig));
    c.SetLsrQueueStart(Sym(kVarLsrQueue, 0));
    c.SetLsrQueueEnd(Sym(kVarLsrQueue + TargetModel::kLsrQueueSize * 8, 0));

    // Control-block pools; the size word exists from kernel 4.4 on.
    const bool sizes = v >= release::k4_4_0;
    const bool v52 = v >= release::k5_2_0;
    auto count = [&](Family f) { return static_cast<uint32_t>(model.Objects(f).size()); };
    const uint32_t stride = TargetModel::kObjectStride;
    const uint32_t numTasks = static_cast<uint32_t>(tasks.size());
    // Each pool has a few spare blocks after the used ones: 2 for most, 4 for timers. The two
    // fixed pools have 24 of 64 and 12 of 32 blocks in use.
    c.SetTcbPool(Pool(TargetModel::kTcbPool, TargetModel::kTcbStride, numTasks, 2, sizes));
    c.SetMucbPool(
        Pool(TargetModel::PoolBase(Family::kMutex), stride, count(Family::kMutex), 2, sizes));
    c.SetPcbPool(
        Pool(TargetModel::PoolBase(Family::kPipe), stride, count(Family::kPipe), 2, sizes));
    c.SetPicbPool(Pool(TargetModel::PoolBase(Family::kBlockPool), stride, count(Family::kBlockPool),
                       2, sizes));
    c.SetTmcbPool(
        Pool(TargetModel::PoolBase(Family::kTimer), stride, count(Family::kTimer), 4, sizes));
    c.SetBcbPool(Pool(TargetModel::kBcbPool, 0x10, 24, 40, sizes));
    c.SetMcbPool(Pool(TargetModel::kMcbPool, 0x20, 12, 20, sizes));
    // From 5.2 on, each of these families has its own pool with a size word, and the queue pool
    // holds no used blocks and 8 spare.
    if (v52) {
        c.SetScbPool(Pool(TargetModel::PoolBase(Family::kSemaphore), stride,
                          count(Family::kSemaphore), 3, true));
        c.SetXcbPool(Pool(TargetModel::PoolBase(Family::kExchange), stride,
                          count(Family::kExchange), 2, true));
        c.SetEqcbPool(Pool(TargetModel::PoolBase(Family::kEventQueue), stride,
                           count(Family::kEventQueue), 2, true));
        c.SetEgcbPool(Pool(TargetModel::PoolBase(Family::kEventGroup), stride,
                           count(Family::kEventGroup), 2, true));
        c.SetLcbPool(Pool(TargetModel::kLcbPool, TargetModel::kLcbStride,
                          static_cast<uint32_t>(model.Lsrs().size()), 2, true));
        c.SetQcbPool(Pool(TargetModel::kQcbPool, 0x20, 0, 8, true));
    } else {
        // Before 5.2 semaphores, exchanges and event queues are all queues.
        const uint32_t queues = count(Family::kSemaphore) + count(Family::kExchange) +
                                count(Family::kEventQueue) + count(Family::kEventGroup);
        // Before 5.2, the four families share one queue pool at the semaphore pool base, with no
        // size word even from 4.4 on.
        c.SetQcbPool(Pool(TargetModel::PoolBase(Family::kSemaphore), stride, queues, 4, false));
    }

    c.SetEventBufferEnable(Sym(0xFF003F, kVarEventEnable));
    c.SetTimerDirection(Sym(o.downCounting ? 0 : 1, 0));
    c.SetTimerFrequency(Sym(o.EffectiveFrequency(), 0));
    c.SetTimerPeriod(Sym(o.EffectiveTimerPeriod(), 0));
    c.SetClockMode(Sym(o.clockMode, 0));
    // Only the low 32 bits of the elapsed ticks are kept.
    c.SetElapsedTime(Sym(static_cast<uint32_t>(run.elapsedTicks), kVarElapsed));
    // Before 5.2 the timer value is the timer table's address; from 5.2 on it is 0.
    c.SetTimer(Sym(v >= release::k5_2_0 ? 0u : uint32_t{kVarTimers}, kVarTimers));
    c.SetErrorMessage(Sym(0, kVarErrorMessage));
    c.SetTracelensReady(Sym(119, kVarReady));
    c.SetErrorCounter(Sym(run.errors, kVarErrorCounter));
    c.SetSystemStackTop(Sym(0, TargetModel::kSystemStackTop));
    c.SetSystemStackEnd(Sym(0, TargetModel::kSystemStackEnd));
    const uint32_t nullTcb = tasks[0].object.handle;
    // tasks[0] serves as the null task. Before 4.1, the symbol's address is that task's own handle
    // instead of a kernel variable.
    c.SetNullTask(Sym(nullTcb, v >= release::k4_1_0 ? kVarNullTask : nullTcb));
    c.SetStackFillValue(Sym(kFillPattern, kVarFillValue));
    c.SetNumErrors(Sym(kNumErrorCodes, kVarNumErrors));
    // Heap fences, the endian test and heap control exist only from 4.3 on.
    if (v >= release::k4_3_0) {
        c.SetHeapFences(Sym(0, kVarFences));
        c.SetEndianTest(Sym(0x01020304, kVarEndian));
        c.SetHeapControl(Sym(TargetModel::kHeapStart, kVarHeapControl));
    }
    // MPU fields are set only for models with an MPU; otherwise they keep the record's defaults.
    if (model.Mpu()) {
        c.SetMpuTable(Sym(kVarMpuTable, kVarMpuTable));
        c.SetMemoryMapOptions(Sym(0x6, 0));
        c.SetMpuPresent(1);
        c.SetMpuSize(8);
    }
    c.SetRsaSize(Sym(64, kVarRsaSize));
    c.SetFreePort(Sym(0, kVarFreePort));
    c.SetPriorityUp(Sym(1, kVarPriorityUp));
    if (v52) {
        c.SetCurrentLsr(Sym(0, kVarCurrentLsr));
        // The system stack high water is 30% of the system stack, at least 64 bytes and rounded
        // down to a multiple of 4; a 2048-byte stack gives 614, then 612.
        const uint32_t used =
            std::max<uint32_t>(
                64, (TargetModel::kSystemStackEnd - TargetModel::kSystemStackTop) * 3 / 10) &
            ~3u;
        c.SetSystemStackHighWater(Sym(used, kVarSystemHwm));
        c.SetSystemStackHighWaterValue(Sym(1, kVarSystemHwmValid));
        c.SetConfigWord(9, 119);
    }
    c.SetReadyQueueLevels(TargetModel::kPriorities);
    c.SetHandleTableBytes(handles * 8);
    c.SetBuildFlags(0x00000A5A);

    ErrorWindowState errors;
    errors.bufferAddress = kVarErrorBuffer;
    errors.lastError = run.lastError;
    errors.lastErrorAddress = kVarLastError;
    errors.entries = run.errorBuffer;
    errors.Write(c.MutableErrorWindowState());

    c.SetHighestPriority(TargetModel::kPriorities - 1);
    c.SetTicksPerSecond(o.tickRate);
    c.SetErrorBufferEntries(kErrorBufferEntries);
    // The size is at least 0x1000 even for an empty buffer, and it is capped to 32 bits.
    const uint64_t ringBytes = std::max<uint64_t>(buffer.bytes, 0x1000);
    const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(ringBytes, 0xFFFFFFFF));
    // Releases from 5.1 up to, but not including, 5.2 store a quarter of the byte count, at least
    // 1. For example, 0x10000 bytes become 0x4000, and an empty buffer becomes 0x400.
    c.SetEventBufferSize(
        v >= release::k5_1_0 && v < release::k5_2_0 ? std::max<uint32_t>(1, size / 4) : size);
    c.SetHeapStart(TargetModel::kHeapStart);
    c.SetHeapEnd(TargetModel::kHeapStart + TargetModel::kHeapSize);
    c.SetHeapSize(TargetModel::kHeapSize);
    if (v >= release::k4_3_0)
        c.SetHeapStartConfigured(TargetModel::kHeapStart);
    c.SetStackTest(1);
    c.SetStackFillPattern(kFillPattern);
    c.SetStackPadSize(kStackPad);
    c.SetStackPoolCount(TargetModel::kStackPoolEntries);
    c.SetStackPoolEntrySize(TargetModel::kStackPoolEntrySize);
    c.SetStackPoolStart(TargetModel::kStackPoolStart);
    // The end is the first byte past the pool's last entry.
    c.SetStackPoolEnd(TargetModel::kStackPoolStart +
                      TargetModel::kStackPoolEntries * TargetModel::kStackPoolEntrySize);
    // ADAR exists from 4.1 up to, but not including, 5.1, and SDAR from 4.1 on, matching the
    // regions that AddRegions adds.
    if (v >= release::k4_1_0 && v < release::k5_1_0) {
        c.SetAdarStart(kAdarStart);
        c.SetAdarEnd(kAdarEnd);
    }
    if (v >= release::k4_1_0) {
        c.SetSdarStart(kSdarStart);
        c.SetSdarEnd(kSdarEnd);
    }
}

// Adds one task record per model task. run.tasks must hold an outcome at each task's index.
void AddTasks(const TargetModel& model, const RunSummary& run, CaptureBuilder& b) {
    const KernelRelease v = model.release();
    const auto& tasks = model.Tasks();
    for (uint32_t i = 0; i < tasks.size(); ++i) {
        const SimTask& t = tasks[i];
        const TaskOutcome& out = run.tasks[i];
        b.AddTask(t.object.handle, t.object.name, out.timerTicks);
        TaskRecord r;
        r.SetWord(TaskRecord::kTcbAddress, t.object.handle);
        r.SetName(t.object.name);
        // Stacks are measured (enhanced stack testing is built in); a task
        // with its own stack has the bound-stack flag, one from the stack
        // pool has not (before 4.1 that flag sits in the type byte).
        const uint32_t bound = t.sharedStack || v < release::k4_1_0 ? 0
                               : v >= release::k5_2_0               ? 0x1000
                                                                    : 0x4;
        // The flags combine a base bit, 2 before 5.2 and 0x400 from 5.2, with the bound-stack bit,
        // which is 0x4 from 4.1 and 0x1000 from 5.2.
        r.SetWord(TaskRecord::kFlags, (v >= release::k5_2_0 ? 0x400 : 2) | bound);
        r.SetByte(TaskRecord::kNormalisedType, 128);
        // The stored type is 128 before 4.2 and 14 from 4.2; the normalised type is always 128.
        r.SetByte(TaskRecord::kStoredType, v < release::k4_2_0 ? 128 : 14);
        r.SetByte(TaskRecord::kByte34, static_cast<uint8_t>(t.priority));
        // Current wins over ready, and ready over stopped. A stopped task gets 0, and any other
        // task 1.
        uint8_t state = out.current   ? TaskRecord::kStateCurrent
                        : out.ready   ? TaskRecord::kStateReady
                        : out.stopped ? 0
                                      : 1;
        // Before 4.1, every task that is neither current nor ready gets the old-kernel state,
        // whether stopped or not.
        if (v < release::k4_1_0 && !out.current && !out.ready)
            state = TaskRecord::kStateOldKernel;
        r.SetByte(TaskRecord::kState, state);
        r.SetWord(TaskRecord::kTimerWord, out.timerTicks);
        const uint32_t top = t.stackStart + t.stackSize;
        // The stack pointer as the task left it.
        r.SetWord(TaskRecord::kWord44, top - std::min(out.depthNow, t.stackSize));
        r.SetWord(TaskRecord::kWord52, t.priority);
        // The high water is clamped to the stack size as well.
        r.SetWord(TaskRecord::kHighWater, std::min(out.highWater, t.stackSize));
        r.SetWord(TaskRecord::kStackSize, t.stackSize);
        r.SetWord(TaskRecord::kStackStart, t.stackStart);
        r.SetWord(TaskRecord::kStackTop, top);
        // Replaces the last task record, the one following the AddTask call above, with the filled
        // record.
        b.taskRecords.back() = r.bytes;
    }
    b.taskRecordCount = static_cast<uint32_t>(tasks.size());
}

void AddResourceUsage(const TargetModel& model, const RunSummary& run, CaptureBuilder& b) {
    // Twenty entries of 24 bytes. Entries 0 and 19 stay zero, and entries 14 to 18 are filled only
    // from 5.2.
    b.resourceUsage.assign(480, 0);
    // Each entry holds start, total, used, total again, used capped at total, and peak raised to
    // at least used and capped at total. For example, entry 6 with 64, 24 and 37 stores 64, 24,
    // 64, 24, 37.
    auto set = [&](uint32_t index, uint32_t start, uint32_t total, uint32_t used, uint32_t peak) {
        uint8_t* p = b.resourceUsage.data() + index * 24;
        StoreLe32(p, start);
        StoreLe32(p + 4, total);
        StoreLe32(p + 8, used);
        StoreLe32(p + 12, total);
        StoreLe32(p + 16, std::min(used, total));
        StoreLe32(p + 20, std::min(std::max(peak, used), total));
    };
    auto count = [&](Family f) { return static_cast<uint32_t>(model.Objects(f).size()); };
    const uint32_t tasks = static_cast<uint32_t>(model.Tasks().size());
    set(1, kSdarStart, kSdarEnd - kSdarStart + 1, 0x5A40, 0x6C00);
    set(2, kAdarStart, kAdarEnd - kAdarStart + 1, 0x2100, 0x3380);
    set(3, TargetModel::kHeapStart, TargetModel::kHeapSize, TargetModel::kHeapSize * 45 / 100,
        TargetModel::kHeapSize * 71 / 100);
    // Entry 4 counts pool entries, not bytes. Its used value is the number of shared-stack tasks,
    // and its peak is one higher unless the pool is full.
    uint32_t pooled = 0;
    for (const SimTask& t : model.Tasks())
        pooled += t.sharedStack ? 1 : 0;
    set(4, TargetModel::kStackPoolStart, TargetModel::kStackPoolEntries, pooled,
        std::min(pooled + 1, TargetModel::kStackPoolEntries));
    set(5, kVarLsrQueue, TargetModel::kLsrQueueSize, 0, run.lsrQueuePeak);
    set(6, TargetModel::kBcbPool, 64, 24, 37);
    set(7, TargetModel::kMcbPool, 32, 12, 19);
    set(8, 0, count(Family::kMutex) + 2, count(Family::kMutex), count(Family::kMutex) + 1);
    set(9, 0, count(Family::kPipe) + 2, count(Family::kPipe), count(Family::kPipe));
    set(10, 0, count(Family::kBlockPool) + 2, count(Family::kBlockPool), count(Family::kBlockPool));
    // Before 5.2, entry 11 counts all four families as queues, with 4 spare. From 5.2 it shows 8
    // free queue blocks and none in use.
    const uint32_t queues = count(Family::kSemaphore) + count(Family::kExchange) +
                            count(Family::kEventQueue) + count(Family::kEventGroup);
    set(11, 0, model.release() >= release::k5_2_0 ? 8 : queues + 4,
        model.release() >= release::k5_2_0 ? 0 : queues,
        model.release() >= release::k5_2_0 ? 0 : queues);
    set(12, TargetModel::kTcbPool, tasks + 2, tasks, tasks);
    set(13, 0, count(Family::kTimer) + 4, count(Family::kTimer), count(Family::kTimer) + 2);
    if (model.release() >= release::k5_2_0) {
        set(14, 0, count(Family::kEventGroup) + 2, count(Family::kEventGroup),
            count(Family::kEventGroup));
        set(15, 0, count(Family::kEventQueue) + 2, count(Family::kEventQueue),
            count(Family::kEventQueue));
        // Entry 16 takes its start from the first LSR, so models of 5.2 and later need at least
        // one LSR.
        const uint32_t lsrs = static_cast<uint32_t>(model.Lsrs().size());
        set(16, model.Lsrs()[0].handle, lsrs + 2, lsrs, lsrs);
        set(17, 0, count(Family::kSemaphore) + 3, count(Family::kSemaphore),
            count(Family::kSemaphore));
        set(18, 0, count(Family::kExchange) + 2, count(Family::kExchange),
            count(Family::kExchange));
    }
}

// Lists the fixed regions first, then those of the release, the task stacks and finally the MPU
// regions, in that order.
void AddRegions(const TargetModel& model, const EventBufferPlace& buffer, CaptureBuilder& b) {
    const KernelRelease v = model.release();
    // At least 4 bytes, so an empty buffer still gets a non-empty region.
    const uint64_t bufferBytes = std::max<uint64_t>(buffer.bytes, 4);
    // External RAM covers the buffer plus 0x20000, rounded up to a whole MiB, with a minimum of 16
    // MiB and a maximum of 2 GiB. For example, a 24 MiB buffer gives 0x1820000, which rounds up to
    // 0x1900000.
    const uint32_t extSize = static_cast<uint32_t>(std::min<uint64_t>(
        std::max<uint64_t>(0x01000000, (bufferBytes + 0x20000 + 0xFFFFF) & ~0xFFFFFull),
        0x80000000ull));
    // The heap-in-use and heap-free regions split the heap at 0x7300 bytes, and the event buffer
    // region is capped at the external RAM size.
    std::vector<Region> regions = {
        {TargetModel::kRamBase, TargetModel::kRamSize, 0x20000, "SRAM"},
        {TargetModel::kExtRamBase, extSize, 0x20000, "ExtRAM"},
        {0x20000000, 0x1000, 0x10000, "kernel data"},
        {kVarHandleTable, static_cast<uint32_t>(model.HandleTable().size()) * 8, 0x400030,
         "handle table"},
        {kVarReadyQueue, TargetModel::kPriorities * 16, 0x400031, "ready queue"},
        {kVarLsrQueue, TargetModel::kLsrQueueSize * 8, 0x400032, "LSR queue"},
        {TargetModel::kTcbPool,
         (static_cast<uint32_t>(model.Tasks().size()) + 2) * TargetModel::kTcbStride, 0x400002,
         "TCB pool"},
        {TargetModel::kBcbPool, 64 * 0x10, 0x400005, "BCB pool"},
        {TargetModel::kMcbPool, 32 * 0x20, 0x40000C, "MCB pool"},
        {kVarErrorBuffer, kErrorBufferEntries * 12, 0x400040, "error buffer"},
        {TargetModel::kSystemStackTop, TargetModel::kSystemStackEnd - TargetModel::kSystemStackTop,
         0x4000000, "system stack"},
        {TargetModel::kHeapStart, TargetModel::kHeapSize, 0x4800000, "heap"},
        {TargetModel::kHeapStart, 0x7300, 0x80000, "heap in use"},
        {TargetModel::kHeapStart + 0x7300, TargetModel::kHeapSize - 0x7300, 0x2000000, "heap free"},
        {TargetModel::kStackPoolStart,
         TargetModel::kStackPoolEntries * TargetModel::kStackPoolEntrySize, 0x800000, "stack pool"},
        {buffer.start, static_cast<uint32_t>(std::min<uint64_t>(bufferBytes, extSize)), 0x400033,
         "event buffer"},
    };
    // The print ring region is added only when a ring size was requested.
    if (model.options().printRingSize != 0)
        regions.push_back({TargetModel::kPrintRingAddress, model.options().printRingSize, 0x400034,
                           "print ring"});
    // The heap control block is 20 bytes from 4.3 and 24 bytes from 4.4.
    if (v >= release::k4_3_0)
        regions.push_back(
            {kVarHeapControl, v >= release::k4_4_0 ? 24u : 20u, 0x400001, "kvo_heap"});
    if (v >= release::k4_1_0 && v < release::k5_1_0)
        regions.push_back({kAdarStart, kAdarEnd - kAdarStart + 1, 0x100000, "ADAR"});
    if (v >= release::k4_1_0)
        regions.push_back({kSdarStart, kSdarEnd - kSdarStart + 1, 0x200000, "SDAR"});
    for (const SimTask& t : model.Tasks()) {
        // Names are cut to 32 characters, so together with " stack" they fit within the 39 bytes
        // that EncodeRegion copies.
        regions.push_back(
            {t.stackStart, t.stackSize, 0x440000, t.object.name.substr(0, 32) + " stack"});
    }
    if (model.Mpu()) {
        // MPU regions: one nested at the start of another, one overlapping
        // another's end and misaligned, the rest plain.
        regions.push_back({0x20000000, 0x20000, 0x8000002, "mpu kernel"});
        regions.push_back({0x20020000, 0x10000, 0x8000001, "mpu shared"});
        regions.push_back({0x20020000, 0x1000, 0x8000001, "mpu dma"});
        regions.push_back({0x2002C000, 0x8000, 0x8000001, "mpu io", 0x8000});
        regions.push_back({0x20040000, 0x20000, 0x8000001, "mpu stacks"});
    }
    for (const Region& r : regions)
        b.AddRegion(EncodeRegion(r));
}

}  // namespace

// Starts at 0x500 and adds 0x40 for a big-endian target and 0x08 for idle gaps; with both set the
// word is 0x548.
uint32_t TracelensVersionWord(const GenOptions& options) {
    uint32_t word = 0x00000500;
    if (options.bigEndianTarget)
        word |= 0x40;
    if (options.idleGaps)
        word |= 0x08;
    return word;
}

void FillCaptureTables(const TargetModel& model,
                       const RunSummary& run,
                       const EventBufferPlace& buffer,
                       CaptureBuilder& b) {
    const GenOptions& o = model.options();
    b.kernelVersion = o.kernelVersion;
    b.tracelensVersion = TracelensVersionWord(o);
    b.dataFileVersion = 520;
    // The record count stays 0 here. GenerateCaptureInMemory sets it, and GenerateCapture writes
    // its own header.
    b.recordCount = 0;
    b.bufferStart = buffer.start;
    b.bufferEnd = buffer.end;

    FillConfig(model, run, buffer, b.config);

    if (!run.printRing.empty()) {
        // The stored ring size is 4 less than the number of bytes in the ring.
        b.printRingSize = static_cast<uint32_t>(run.printRing.size() - 4);
        b.printRing = run.printRing;
        StoreLe32(b.printRingHeaderRest.data(), TargetModel::kPrintRingAddress);
        StoreLe32(b.printRingHeaderRest.data() + 4, run.printRingWrite);
        StoreLe32(b.printRingHeaderRest.data() + 8, run.printEntries);
    }

    for (const SimObject& o2 : model.HandleTable())
        b.AddHandle(o2.handle, o2.nameAddress, o2.name);
    AddTasks(model, run, b);
    // Resource usage exists only from 4.1 on. Profile data also needs 4.1 or later, and only when
    // profile frames were requested.
    if (o.release() >= release::k4_1_0)
        AddResourceUsage(model, run, b);
    AddRegions(model, buffer, b);
    if (o.release() >= release::k4_1_0 && o.profileFrames != 0) {
        b.EnableProfile(o.profileFrames, run.profileFrames, o.tickRate, run.countsPerTick);
        b.config.SetRunTimeControl(Sym(0, kVarRunTime));
        b.profileCounters = run.profileCounters;
    }
}

}  // namespace kvo::sim
