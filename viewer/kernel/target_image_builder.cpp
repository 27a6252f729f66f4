/*
 * Lays out a kernel's RAM image in a simulated target for a chosen release, as a kernel reader
 * would find it. Build hands out memory with a bump allocator (Allocate), writes symbols through
 * Variable and Define, and fills the control-block pools, the TCB pool with pattern-filled stacks,
 * the ready queue, the handle table, the pool descriptors and the configuration structure. The
 * per-release layout tables fix sizes and offsets. The returned layout records the addresses and
 * the configuration values a reader should get back. Running out of RAM at any point gives an
 * empty layout.
 */
#include "viewer/kernel/target_image_builder.h"

#include <algorithm>
#include <utility>

#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"

namespace kvo {

namespace {

// Where each release keeps the TCB fields the builder fills.
struct TcbLayout {
    // Bytes allocated past the last TCB slot, so that a read of this size from the last slot stays
    // inside allocated memory; baseSize is the slot size before extension words.
    uint32_t readSize;
    uint32_t baseSize;
    uint8_t flagsOffset;
    uint8_t flagsWidth;
    uint8_t nameOffset;
    uint8_t stackStartOffset;
    uint8_t stackTopOffset;
    uint8_t stackSizeOffset;
    uint8_t stackSizeWidth;
    uint8_t highWaterOffset;
    uint8_t highWaterWidth;
    uint8_t priorityOffset;
    uint8_t taskType;
};

// The layout is chosen by release threshold. The MPU flag matters only from 4.4.1: below 5.2 it
// picks base 92, or 108 from 5.1, instead of 84; from 5.2 it picks 120 instead of 96.
TcbLayout TcbLayoutFor(KernelRelease v, bool mpu) {
    if (v < release::k4_1_0)
        return {76, 76, 9, 1, 72, 48, 52, 56, 4, 60, 4, 10, 0x80};
    if (v < release::k4_2_0)
        return {76, 76, 16, 4, 72, 24, 32, 38, 2, 36, 2, 12, 0x80};
    if (v < release::k4_4_1)
        return {80, 80, 20, 4, 12, 28, 36, 42, 2, 40, 2, 16, 14};
    if (v < release::k5_2_0) {
        const uint32_t base = mpu ? (v >= release::k5_1_0 ? 108 : 92) : 84;
        return {108, base, 20, 2, 12, 28, 36, 42, 2, 40, 2, 16, 14};
    }
    return {120, mpu ? 120u : 96u, 20, 4, 12, 28, 36, 42, 2, 40, 2, 16, 14};
}

// A control-block type under one release: record size, where the name
// pointer lies (0: no name) and the type byte the kernel stores.
struct CbLayout {
    uint32_t size;
    uint8_t nameOffset;
    uint8_t storedType;
};

CbLayout CbLayoutFor(uint8_t typeCode, KernelRelease v, bool mpu, bool oldNumbers) {
    // 4.0 and 4.1 store the type numbers the newer kernels map to.
    auto type = [&](uint8_t stored, uint8_t normalised) {
        return oldNumbers ? normalised : stored;
    };
    // Each case gives one block size and type byte per release range. For example, a mutex (17)
    // stores 17 with its name at 24 below 4.2, and stores 13 with its name at 12 from then on.
    switch (typeCode) {
        case 34:
            return {v >= release::k5_2_0 ? 16u : 12u, 0, type(2, 34)};
        case 3:
            if (v < release::k4_2_0)
                return {32, 0, 3};
            if (v < release::k5_1_0)
                return {24, 0, 3};
            if (v < release::k5_2_0)
                return {36, 0, 3};
            return {mpu ? 40u : 28u, 0, 3};
        case 17:
            if (v < release::k4_2_0)
                return {28, 24, 17};
            return {v >= release::k5_2_0 ? 32u : 28u, 12, 13};
        case 1:
            if (v < release::k4_2_0)
                return {32, 28, 1};
            if (v < release::k4_4_0)
                return {20, 16, 1};
            return {v >= release::k5_2_0 ? 32u : 24u, 20, 1};
        case 4:
            if (v < release::k4_2_0)
                return {32, 28, 4};
            return {v >= release::k5_2_0 ? 40u : 32u, 12, 4};
        case 40:
            return {16, 12, type(12, 15)};  // semaphores and queues
        case 7:
            if (v < release::k4_2_0)
                return {40, 36, 7};
            return {v >= release::k4_3_0 ? 48u : 40u, 12, 7};
        case 37:
            return {24, 16, 5};
        case 14:
            return {24, 16, 11};
        case 15:
            return {24, 16, 12};
        case 10:
            return {24, 16, 10};
        case 18:
            return {44, 12, 16};
        default:
            // Any other type code gets a 16-byte block with no name and type byte 0.
            return {16, 0, 0};
    }
}

// For each word of the release's kvo_cf, the configuration word it carries
// (-1: none). Below 4.1 the structure is the record's own layout.
std::vector<int> CfLayoutFor(KernelRelease v) {
    // Index i is the i-th word of the structure, and the value is the configuration word it
    // carries. Under 5.2, structure word 3 carries word 43; under 4.1, structure word 15 carries
    // none.
    if (v >= release::k5_2_0) {
        return {0,  2,  4,  43, 44, 5,  6,  7,  8,  45, 10, 11, 46, 40,
                36, 41, 19, 21, 22, 23, 32, 34, 35, 12, 13, 14, 38, 39};
    }
    if (v >= release::k4_4_0) {
        return {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 40,
                36, 41, 21, 19, 32, 23, 22, 34, 35, 37, 38, 39, 42};
    }
    if (v >= release::k4_3_1) {
        return {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                40, 36, 41, 21, 19, 32, 23, 22, 34, 35, 37, 38, 39};
    }
    if (v >= release::k4_3_0) {
        return {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                40, 36, 21, 19, 32, 23, 22, 34, 35, 37, 38, 39};
    }
    if (v >= release::k4_2_0) {
        return {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,
                14, 36, 21, 19, 32, 23, 22, 34, 35, 37, 38, 39};
    }
    if (v >= release::k4_1_0) {
        return {0,  1,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                13, 14, 36, -1, 21, 19, 32, 23, 22, 34, 35, 37};
    }
    // Below 4.1 the structure is word-for-word the 49 configuration words.
    std::vector<int> identity(49);
    for (int i = 0; i < 49; ++i)
        identity[i] = i;
    return identity;
}

// Written into the touched part of each stack so that it no longer matches the fill pattern.
constexpr uint32_t kUsedStackWord = 0x11111111;
// Type byte stored at offset 8 of each ready-queue head.
constexpr uint8_t kQueueHeadType = 8;

}  // namespace

TargetImageBuilder::TargetImageBuilder(SimulatedTargetConfig config) : config_(std::move(config)) {}

// Build clamps these priorities to the configured level count and puts the null task ahead of
// them.
std::vector<SimulatedTask> TargetImageBuilder::DefaultTasks() {
    return {
        {"taskMain", 3, 512, 200, SimulatedTask::kCurrent},
        {"taskReady", 3, 512, 96, SimulatedTask::kReady},
        {"taskLow", 1, 384, 64, SimulatedTask::kReady},
        {"taskWaiting", 5, 256, 32, SimulatedTask::kWaiting},
    };
}

std::vector<SimulatedObject> TargetImageBuilder::DefaultObjects(uint32_t kernelVersion) {
    // Under 5.2 the semaphore gets its own pool (type 15); earlier it shares the type-40 pool with
    // queues.
    const bool kernel52 = KernelRelease{kernelVersion} >= release::k5_2_0;
    std::vector<SimulatedObject> objects = {
        {kernel52 ? uint8_t{15} : uint8_t{40}, "semA"},
        {40, "queueB"},
        {17, "mutexC"},
        {1, "poolD"},
        {4, "picbE"},
        {7, "timerF"},
        {3, ""},
    };
    // These types have pools only from 5.2, and an object whose type matches no pool gets no
    // block.
    if (kernel52) {
        objects.push_back({37, "flagsG"});
        objects.push_back({14, "eventQH"});
        objects.push_back({10, "exchI"});
        objects.push_back({18, "lsrJ"});
        objects.push_back({18, "lsrK"});
    }
    return objects;
}

uint32_t TargetImageBuilder::Allocate(uint32_t size, uint32_t align) {
    // Rounds up to the alignment, which must be a power of two: next_ 0x103 with align 8 becomes
    // 0x108.
    next_ = (next_ + align - 1) & ~(align - 1);
    // The sum is taken in 64 bits so that an allocation near the top of the address space cannot
    // wrap past the check.
    if (static_cast<uint64_t>(next_) + size > static_cast<uint64_t>(kRamBase) + kRamSize) {
        // next_ stays where it was and full_ marks the whole build as failed; the returned base
        // keeps the later pokes inside RAM.
        full_ = true;
        return kRamBase;
    }
    const uint32_t at = next_;
    next_ += size;
    return at;
}

void TargetImageBuilder::Define(const std::string& name, uint32_t address, uint32_t size) {
    // A name listed in omitSymbols gets no symbol, but the memory a caller already wrote there
    // stays in place.
    if (std::find(config_.omitSymbols.begin(), config_.omitSymbols.end(), name) !=
        config_.omitSymbols.end()) {
        return;
    }
    target_->DefineSymbol(name, address, size);
}

uint32_t TargetImageBuilder::Variable(const std::string& name, uint32_t value, uint32_t size) {
    // At least one aligned word is reserved, and only the low `size` bytes are stored:
    // Variable("kvo_ctstart", 1, 1) writes a single byte 1 and defines a 1-byte symbol.
    const uint32_t at = Allocate(std::max<uint32_t>(size, 4), 4);
    uint8_t bytes[4];
    StoreLe32(bytes, value);
    target_->Poke(at, std::span<const uint8_t>(bytes, std::min<uint32_t>(size, 4)));
    Define(name, at, size);
    return at;
}

uint32_t TargetImageBuilder::String(const std::string& text) {
    // One byte past the text is reserved, but only the text's own bytes are written.
    const uint32_t at = Allocate(static_cast<uint32_t>(text.size()) + 1, 4);
    target_->Poke(
        at, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    return at;
}

SimulatedTargetLayout TargetImageBuilder::Build(SimulatedTarget& target) {
    SimulatedTargetLayout layout;
    // If the RAM cannot be added, the layout comes back empty and nothing is written.
    if (!target.AddMemory(kRamBase, kRamSize))
        return layout;
    // Variable, String and Define write through target_, so they may run only during Build; it is
    // cleared at the end.
    target_ = &target;
    next_ = kRamBase + 0x100;  // keep the first words unused
    const KernelRelease v{config_.kernelVersion};
    // An MPU is modelled only from 4.4.0, whatever the configuration says.
    const bool mpu = config_.mpu && v >= release::k4_4_0;
    const bool oldNumbers = v < release::k4_2_0;
    std::vector<SimulatedTask> tasks = config_.tasks.empty() ? DefaultTasks() : config_.tasks;
    // The null task runs at the lowest level and is always ready.
    tasks.insert(tasks.begin(), {"kvo_Nulltask", 0, 256, 48, SimulatedTask::kReady});
    const std::vector<SimulatedObject> objects =
        config_.objects.empty() ? DefaultObjects(v.code()) : config_.objects;
    const uint32_t numTasks = static_cast<uint32_t>(tasks.size());
    // At least one level, so priorities - 1 cannot wrap; with 4 levels, a task asking for priority
    // 5 gets 3.
    const uint32_t priorities = std::max<uint32_t>(config_.priorities, 1);
    for (SimulatedTask& task : tasks)
        task.priority = std::min(task.priority, priorities - 1);

    layout.kernelVersion = v.code();
    layout.numTasks = numTasks;

    // Version, handshake and basic symbols.
    Variable("kvo_Version", v.code());
    layout.tlReadyAddress = Variable("tl_ready", config_.tlReady);
    if (config_.defineStackFill)
        Variable("ob_stk_fill_val", config_.stackFill);
    Variable("kvo_BuildFlags", 0x00000A5A);
    Variable("kvo_init", config_.kvoInit);
    if (config_.defineNumErrors)
        Variable("tl_KVO_NUM_ERRORS", config_.numErrors);
    Variable("tl_KVO_RSA_SIZE", 64);
    Variable("kvo_frport", 0);
    Variable("tl_susploc", 1);
    Variable("kvo_Processor", mpu ? 0x7001 : 0x4001);
    Variable("tl_booleansz", 1);
    Variable("kvo_ctstart", 1, 1);
    Variable("kvo_etime", 123456);
    Variable("kvo_evben", 0xFFFF);
    Variable("kvo_errctr", 0);
    Variable("tl_bit_position_chk", 0x80000000);
    if (v >= release::k4_3_0) {
        Variable("tl_KVO_HEAP_FENCES", 2);
        Variable("tl_endian_test", 0x01020304);
    }
    // When the fill symbol is left out, stacks still get a fixed pattern, and the image names no
    // fill value.
    const uint32_t fill = config_.defineStackFill ? config_.stackFill : 0xCDCDCDCD;

    // Stacks, filled with the pattern; the top `used` bytes are touched.
    auto makeStack = [&](uint32_t size, uint32_t used) {
        const uint32_t pad = config_.stackPad;
        // The block holds the pad, the stack and one more word, all filled with the pattern. The
        // stack starts after the pad, and its top is start + size.
        const uint32_t base = Allocate(pad + size + 4, 8);
        for (uint32_t at = base; at + 4 <= base + pad + size + 4; at += 4)
            target.PokeU32(at, fill);
        const uint32_t start = base + pad;
        const uint32_t top = start + size;
        // Touched words run down from the top. A 512-byte stack with 200 used marks the top 50
        // words, and a `used` larger than `size` marks the whole stack.
        for (uint32_t at = top - std::min(used, size); at < top; at += 4) {
            target.PokeU32(at, kUsedStackWord);
        }
        return std::pair<uint32_t, uint32_t>(start, top);
    };

    // Control-block pools with the configured objects.
    struct PoolPlan {
        uint8_t type;
        const char* name;
        std::vector<const SimulatedObject*> members;
        uint32_t first = 0;
        uint32_t last = 0;
        uint32_t size = 0;
    };
    // Later code takes the block pool at index 0 and the PCB pool at index 3, so this order must
    // hold.
    std::vector<PoolPlan> pools = {{34, "bcb", {}}, {3, "mcb", {}},  {17, "mucb", {}},
                                   {1, "pcb", {}},  {4, "picb", {}}, {40, "qcb", {}},
                                   {7, "tmcb", {}}};
    if (v >= release::k5_2_0) {
        for (const auto& [type, name] : {std::pair<uint8_t, const char*>{37, "egcb"},
                                         {14, "eqcb"},
                                         {15, "scb"},
                                         {10, "xcb"},
                                         {18, "lcb"}}) {
            pools.push_back({type, name, {}});
        }
    }
    for (const SimulatedObject& object : objects) {
        for (PoolPlan& plan : pools) {
            if (plan.type == object.typeCode)
                plan.members.push_back(&object);
        }
    }
    // Matches the 44-byte LSR block that CbLayoutFor gives type 18.
    const uint32_t lcbSize = 44;
    if (v >= release::k5_2_0)
        Variable("kvo_lcb_size", lcbSize);
    std::vector<std::pair<uint32_t, uint32_t>> handles;  // handle, name address
    uint32_t firstLcb = 0;
    for (PoolPlan& plan : pools) {
        const CbLayout cb = CbLayoutFor(plan.type, v, mpu, oldNumbers);
        plan.size = cb.size;
        // Every pool has at least one block; the MCB pool tells the model the
        // descriptors are loaded.
        const uint32_t blocks = std::max<uint32_t>(static_cast<uint32_t>(plan.members.size()), 1);
        // The extra 64 bytes leave slack after the last block; `last` is the address of the last
        // block, not the end of the pool.
        plan.first = Allocate(cb.size * blocks + 64, 8);
        plan.last = plan.first + cb.size * (blocks - 1);
        for (uint32_t i = 0; i < blocks; ++i) {
            const uint32_t at = plan.first + i * cb.size;
            // Unused blocks, such as the single block of an empty pool, still get their type byte.
            target.PokeU8(at + 8, cb.storedType);
            if (i >= plan.members.size())
                continue;
            const SimulatedObject& object = *plan.members[i];
            if (!object.name.empty()) {
                const uint32_t name = String(object.name);
                if (cb.nameOffset != 0)
                    target.PokeU32(at + cb.nameOffset, name);
                // Timers register no handle; their names come from the pool.
                if (plan.type != 7)
                    handles.emplace_back(at, name);
                // Objects without a name get no string, no handle and no layout entry, and a
                // repeated name keeps the last block's address.
                layout.objects[object.name] = at;
            }
            if (plan.type == 18) {
                // Each LSR gets a 256-byte stack with 96 bytes touched; its start and top go at
                // block offsets 20 and 24.
                const auto [start, top] = makeStack(256, 96);
                target.PokeU32(at + 20, start);
                target.PokeU32(at + 24, top);
                target.PokeU8(at + 9, 0x3);
                if (firstLcb == 0)
                    firstLcb = at;
            }
        }
    }
    // Blocks of the block pool point at their pool: one inside the PCB pool,
    // one at a pool outside it.
    {
        const PoolPlan& bcbs = pools[0];
        const PoolPlan& pcbs = pools[3];
        const CbLayout pcb = CbLayoutFor(1, v, mpu, oldNumbers);
        const uint32_t extra = Allocate(pcb.size, 8);
        target.PokeU8(extra + 8, pcb.storedType);
        const uint32_t extraName = String("extraPool");
        if (pcb.nameOffset != 0)
            target.PokeU32(extra + pcb.nameOffset, extraName);
        layout.objects["extraPool"] = extra;
        const uint32_t blocks = Allocate(bcbs.size * 2 + 16, 8);
        // Below 4.2 the second pointer shares offset 8 with the type byte that is written after
        // it.
        const uint8_t otherOffset = v < release::k4_2_0 ? 8 : 0;
        for (uint32_t i = 0; i < 2; ++i) {
            const uint32_t at = blocks + i * bcbs.size;
            target.PokeU32(at + 4, i == 0 ? pcbs.first : extra);
            target.PokeU32(at + otherOffset, 0x20001000 + i);
            target.PokeU8(at + 8, CbLayoutFor(34, v, mpu, oldNumbers).storedType);
        }
        // The block-pool descriptor written later points at these two blocks, not at the blocks
        // made in the pool loop.
        pools[0].first = blocks;
        pools[0].last = blocks + bcbs.size;
    }

    // The TCB pool.
    const TcbLayout tcb = TcbLayoutFor(v, mpu);
    // Example: 5.2 without an MPU and two extension words gives 96 + 8 = 104 bytes per slot.
    const uint32_t stride = tcb.baseSize + config_.extensionWords * 4;
    layout.tcbBaseSize = tcb.baseSize;
    layout.tcbStride = stride;
    Variable("kvo_tcb_size", stride);
    // Spare slots come after the task slots and are left unwritten, apart from what the allocation
    // already holds.
    const uint32_t slots = numTasks + config_.spareTcbs;
    layout.tcbFirst = Allocate(stride * slots + tcb.readSize, 8);
    layout.tcbLast = layout.tcbFirst + stride * (slots - 1);
    for (uint32_t i = 0; i < numTasks; ++i) {
        const SimulatedTask& task = tasks[i];
        const uint32_t at = layout.tcbFirst + i * stride;
        layout.taskTcbs.push_back(at);
        target.PokeU8(at + 8, tcb.taskType);
        const uint32_t name = String(task.name);
        target.PokeU32(at + tcb.nameOffset, name);
        handles.emplace_back(at, name);
        target.PokeU8(at + tcb.priorityOffset, static_cast<uint8_t>(task.priority));
        const auto [start, top] = makeStack(task.stackSize, task.stackUsed);
        target.PokeU32(at + tcb.stackStartOffset, start);
        target.PokeU32(at + tcb.stackTopOffset, top);
        auto poke = [&](uint8_t offset, uint8_t width, uint32_t value) {
            if (width == 1)
                target.PokeU8(at + offset, static_cast<uint8_t>(value));
            else if (width == 2)
                target.PokeU16(at + offset, static_cast<uint16_t>(value));
            else
                target.PokeU32(at + offset, value);
        };
        poke(tcb.stackSizeOffset, tcb.stackSizeWidth, task.stackSize);
        poke(tcb.highWaterOffset, tcb.highWaterWidth, task.stackUsed);
        // Bound-stack flag set: each task owns its stack.
        const uint32_t bound = v >= release::k5_2_0 ? 0x1000 : (v < release::k4_1_0 ? 0 : 0x4);
        poke(tcb.flagsOffset, tcb.flagsWidth, bound);
        if (v < release::k4_1_0)
            target.PokeU8(at + 8, tcb.taskType | 0x4);
        for (uint32_t w = 0; w < config_.extensionWords; ++w) {
            // Each word gets its own value: task 2, word 1 gets 0xE0000201.
            target.PokeU32(at + tcb.baseSize + w * 4, 0xE0000000 + i * 0x100 + w);
        }
        // If several tasks are marked current, the last one wins; if none is, the null task is
        // used.
        if (task.state == SimulatedTask::kCurrent)
            layout.currentTcb = at;
        if (i == 0)
            layout.nullTcb = at;
    }
    if (layout.currentTcb == 0)
        layout.currentTcb = layout.nullTcb;
    // From 4.1 the symbol is a word holding the null TCB's address. Below it, the symbol's own
    // address is the null TCB.
    if (v >= release::k4_1_0) {
        Variable("kvo_Nulltask", layout.nullTcb);
    } else {
        Define("kvo_nulltcb", layout.nullTcb);
    }
    Variable("kvo_ct", layout.currentTcb);

    // The ready queue: one 16-byte head per level.
    const uint32_t rq = Allocate(16 * priorities, 8);
    layout.readyQueue = rq;
    // Tasks join their level in index order, and waiting tasks join none. Word 0 of a head and of
    // each TCB is the next link and word 4 the previous; both ends lead back to the head, and an
    // empty level's head points at itself twice.
    for (uint32_t level = 0; level < priorities; ++level) {
        const uint32_t head = rq + level * 16;
        std::vector<uint32_t> queue;
        for (uint32_t i = 0; i < numTasks; ++i) {
            if (tasks[i].priority == level && tasks[i].state != SimulatedTask::kWaiting) {
                queue.push_back(layout.taskTcbs[i]);
            }
        }
        target.PokeU8(head + 8, kQueueHeadType);
        target.PokeU32(head, queue.empty() ? head : queue.front());
        target.PokeU32(head + 4, queue.empty() ? head : queue.back());
        for (size_t k = 0; k < queue.size(); ++k) {
            target.PokeU32(queue[k], k + 1 < queue.size() ? queue[k + 1] : head);
            target.PokeU32(queue[k] + 4, k > 0 ? queue[k - 1] : head);
        }
    }
    // The address of the highest level's head. From 4.2 kvo_rq names the head array itself; below
    // that it is a word holding its address.
    const uint32_t rqTop = rq + 16 * (priorities - 1);
    if (v >= release::k4_2_0) {
        Define("kvo_rq", rq, 16 * priorities);
        Variable("kvo_rqx", rqTop);
    } else {
        Variable("kvo_rq", rq);
    }
    Variable("kvo_rqtop", rqTop);

    // Waiting tasks wait on the first semaphore.
    const auto sem = layout.objects.find("semA");
    // Each waiting task is linked both ways with the semA block. When several tasks wait, the
    // semaphore's links end up pointing at the last one. Without an object named semA, nothing is
    // linked.
    for (uint32_t i = 0; i < numTasks; ++i) {
        if (tasks[i].state != SimulatedTask::kWaiting || sem == layout.objects.end())
            continue;
        const uint32_t at = layout.taskTcbs[i];
        target.PokeU32(at, sem->second);
        target.PokeU32(at + 4, sem->second);
        target.PokeU32(sem->second, at);
        target.PokeU32(sem->second + 4, at);
    }

    // The per-task timer words.
    const uint32_t timers = Allocate(4 * (numTasks + 1), 4);
    for (uint32_t i = 0; i < numTasks; ++i)
        target.PokeU32(timers + i * 4, 1000 + i);
    if (v >= release::k5_2_0) {
        Define("kvo_timer", timers, 4 * numTasks);
    } else {
        Variable("kvo_timer", timers);
    }
    Variable("kvo_errmsg", 0);

    // The handle table; a "ct" entry for the current task comes first and
    // never names it.
    handles.insert(handles.begin(), {layout.currentTcb, String("ct")});
    const uint32_t table = Allocate(8 * static_cast<uint32_t>(handles.size()) + 8, 8);
    for (size_t i = 0; i < handles.size(); ++i) {
        target.PokeU32(table + static_cast<uint32_t>(i) * 8, handles[i].first);
        target.PokeU32(table + static_cast<uint32_t>(i) * 8 + 4, handles[i].second);
    }
    layout.handleTable = table;
    layout.handleCount = static_cast<uint32_t>(handles.size());
    Variable("kvo_hti", table);
    Variable("kvo_htn", table + 8 * static_cast<uint32_t>(handles.size()));
    Variable("kvo_htpres", 1, 1);
    Variable("kvo_htchg", 1, 1);

    // Pool descriptors as the release keeps them.
    pools.push_back({0, "tcb", {}, layout.tcbFirst, layout.tcbLast, stride});
    for (const PoolPlan& plan : pools) {
        const std::string base = std::string("kvo_") + plan.name;
        // Below 4.2 each pool is described by three words: first block, last block, first block.
        if (v < release::k4_2_0) {
            if (plan.type == 37 || plan.type == 14 || plan.type == 15 || plan.type == 10 ||
                plan.type == 18) {
                continue;
            }
            Variable(base + "i", plan.first);
            Variable(base + "x", plan.last);
            Variable(base + "n", plan.first);
            continue;
        }
        // A descriptor is 20, 24 or 32 bytes by release. It holds the block size as a 16-bit value
        // at offset 6, then first, first and last from offset 4, or from offset 8 from 4.4.0.
        const uint32_t size = v >= release::k5_2_0 ? 32 : v >= release::k4_4_0 ? 24 : 20;
        const uint32_t at = Allocate(size, 4);
        const uint32_t fields = v >= release::k4_4_0 ? 8 : 4;
        target.PokeU16(at + 6, static_cast<uint16_t>(plan.size));
        target.PokeU32(at + fields, plan.first);
        target.PokeU32(at + fields + 4, plan.first);
        target.PokeU32(at + fields + 8, plan.last);
        Define(base + "s", at, size);
    }
    Variable("kvo_lqi", 0x20002000);
    Variable("kvo_lqx", 0x20002100);

    // LSRs.
    if (v >= release::k5_2_0) {
        layout.currentLcb = firstLcb;
        Variable("kvo_clsr", firstLcb);
    }

    // System stack.
    if (v >= release::k5_2_0) {
        // 5.2 keeps a separate 1024-byte system stack with 300 bytes touched. kvo_sstop holds its
        // lower end and kvo_sssize holds 1024.
        const auto [start, top] = makeStack(1024, 300);
        Variable("kvo_sstop", start);
        Variable("kvo_sssize", top - start);
        Variable("kvo_sshwm", 0);
        Variable("kvo_sshwmv", 0);
        layout.systemStackTop = start;
        layout.systemStackEnd = top;
    } else if (v != release::k4_0_0) {
        layout.systemStackTop = target.PeekU32(layout.nullTcb + tcb.stackStartOffset);
        layout.systemStackEnd = layout.systemStackTop + tasks[0].stackSize;
    }

    // Configuration: the words the release's kvo_cf carries.
    std::array<uint32_t, 49> w{};
    // Words not set below get 0x100 + k, so each can be told apart; word 5, for example, is 0x105.
    for (uint32_t k = 0; k < 49; ++k)
        w[k] = 0x100 + k;
    w[1] = priorities - 1;
    w[2] = config_.ticksPerSecond;
    w[10] = numTasks;
    w[12] = 16;
    w[13] = config_.eventBufferSize;
    w[19] = config_.stackTest ? 1 : 0;
    w[21] = config_.stackPad;
    w[22] = 2;
    w[23] = 256;
    w[34] = 0;
    w[35] = 10;
    w[36] = 0x2000;
    // The heap is 0x2000 bytes, matching w[36], and its start becomes w[40].
    const uint32_t heapStart = Allocate(0x2000, 8);
    w[40] = heapStart;
    // The oldest layout carries the fill pattern in the structure itself.
    if (v < release::k4_1_0)
        w[20] = fill;
    const std::vector<int> cf = CfLayoutFor(v);
    std::vector<uint32_t> t(cf.size(), 0);
    // 5.2 keeps the event buffer size in bytes of four, as does 5.1 with an MPU.
    const bool quarteredBuffer = v >= release::k5_2_0 || (v >= release::k5_1_0 && mpu);
    for (size_t i = 0; i < cf.size(); ++i) {
        if (cf[i] < 0)
            continue;
        t[i] = w[cf[i]];
        // The structure holds the scaled value while configWords keeps the unscaled one: a buffer
        // size of 100 is stored as 400 and expected as 100.
        if (cf[i] == 13 && quarteredBuffer)
            t[i] = w[13] * 4;
        layout.configWords[static_cast<uint32_t>(cf[i])] = w[cf[i]];
    }
    // Words the model derives or overwrites are not the structure's to tell.
    for (uint32_t k : {9u, 20u, 28u, 29u, 30u, 31u}) {
        if (v >= release::k5_2_0 || k != 9)
            layout.configWords.erase(k);
    }
    // Below 4.1 these words have no expected value either.
    if (v < release::k4_1_0) {
        for (uint32_t k : {34u, 35u, 38u, 39u})
            layout.configWords.erase(k);
    }
    // Word 42 has no expected value from 5.2, or from 5.0.1 with an MPU.
    if (v >= release::k5_2_0 || (v >= release::k5_0_1 && mpu))
        layout.configWords.erase(42);
    layout.configAddress = Allocate(static_cast<uint32_t>(t.size()) * 4, 4);
    for (size_t i = 0; i < t.size(); ++i) {
        target.PokeU32(layout.configAddress + static_cast<uint32_t>(i) * 4, t[i]);
    }
    Define("kvo_cf", layout.configAddress, static_cast<uint32_t>(t.size()) * 4);

    // Priorities, stack pool and heap by release.
    if (v >= release::k5_2_0) {
        Variable("kvo_pri_num", priorities);
        Variable("kvo_pri_up", 1);
    } else if (v >= release::k4_2_0) {
        Variable("cf_max_priority", priorities - 1);
    }
    // The symbol holds the address of a 512-byte block.
    Variable("kvo_spmin", Allocate(2 * 256, 8));
    if (v >= release::k5_2_0) {
        Variable("eh_hvp", heapStart);
    } else if (v >= release::k5_0_0) {
        Variable("hvp", heapStart);
    } else if (v >= release::k4_3_0 && v <= release::k4_4_0) {
        const uint32_t control = Allocate(20, 4);
        target.PokeU32(control, v == release::k4_3_0 ? heapStart + 0x100 : heapStart);
        target.PokeU32(control + 4, heapStart);
        Define("kvo_heap", control, 20);
    } else if (v >= release::k4_1_0 && v < release::k4_3_0) {
        Variable("kvo_heapmin", heapStart);
        Variable("kvo_heapmax", heapStart + 0x2000);
    }
    if (mpu) {
        Variable("mp_mpu_sz", 8);
        Variable("mp_mpu_type", 1);
        Variable("kvo_mpt", 0x20003000);
    }
    Variable("kvo_rtcb", 0);
    const uint32_t adar = Allocate(16, 4);
    const uint32_t sdar = Allocate(16, 4);
    // Each of the four words in both tables gets its own value.
    for (uint32_t i = 0; i < 4; ++i) {
        target.PokeU32(adar + i * 4, 0x20080000 + i * 0x100);
        target.PokeU32(sdar + i * 4, 0x20090000 + i * 0x100);
    }
    Define("ob_adar", adar, 16);
    Define("ob_sdar", sdar, 16);

    target_ = nullptr;
    // Any allocation that ran past the RAM voids the whole image, even though memory was already
    // written.
    if (full_)
        return SimulatedTargetLayout{};
    return layout;
}

}  // namespace kvo
