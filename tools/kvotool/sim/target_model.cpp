/*
 * Builds the static side of a simulated target from the options: the constructor runs BuildTasks,
 * BuildObjects and BuildServices in that order. BuildObjects counts worker tasks from tasks_ and
 * lays out the semaphores whose indices BuildTasks already assigned. Named hands out name
 * addresses in 24-byte steps, so the order of Named calls fixes every object's name address.
 * BuildServices filters the kernel's service table into plain, LSR-usable and portal lists plus
 * four services looked up by name. All randomness comes from seeds derived from options.seed, so
 * equal options give an equal model.
 */
#include "tools/kvotool/sim/target_model.h"

#include <algorithm>
#include <string_view>

#include "tools/kvotool/sim/sim_random.h"
#include "viewer/capture/service_table.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/str_format.h"

namespace kvo::sim {

namespace {

constexpr const char* kTaskNames[] = {
    "MotorCtrl", "CanRx",    "CanTx",       "SensorPoll", "UiUpdate",  "LogWriter",
    "NetRx",     "NetTx",    "FileSys",     "Watchdog",   "Shell",     "AudioMix",
    "PowerMgr",  "Diagnose", "UsbDevice",   "CryptoJob",  "Display",   "KeyScan",
    "BusServer", "TempCtrl", "FlashWriter", "RadioLink",  "GpsParser", "Housekeeping",
};
constexpr const char* kLsrNames[] = {"CanRxLSR", "UartLSR", "AdcLSR", "EthLSR",
                                     "TimerLSR", "SpiLSR",  "DmaLSR", "GpioLSR"};
constexpr const char* kIsrNames[] = {"CanRxISR", "UartISR", "AdcISR", "EthISR",
                                     "TimerISR", "SpiISR",  "DmaISR", "GpioISR"};
constexpr const char* kUserEventNames[] = {"evMotorStart", "evMotorStop",  "evFrameLost",
                                           "evCalibrate",  "evModeChange", "evLowBattery"};

// Returns entry i, or the fallback format filled with i once the list runs out; for example, i =
// 30 in the 24 task names gives "Task030".
template <std::size_t N>
std::string Pick(const char* const (&names)[N], uint32_t i, const char* fallback) {
    return i < N ? std::string(names[i]) : StrFormat(fallback, i);
}

// Handle-bearing families with a control-block pool of their own, in the
// order their pools are laid out.
struct PoolPlan {
    Family family;
    const char* prefix;
    uint32_t count;
};

// "CanRxLSR" -> "CanRx"; names without the suffix stay whole.
std::string StemOf(const std::string& lsrName) {
    // The n > 3 test keeps a bare "LSR" whole instead of cutting it to an empty stem.
    const std::size_t n = lsrName.size();
    return n > 3 && lsrName.compare(n - 3, 3, "LSR") == 0 ? lsrName.substr(0, n - 3) : lsrName;
}

}  // namespace

Family FamilyOfService(const std::string& name) {
    struct Prefix {
        std::string_view text;
        Family family;
    };
    // The first matching prefix wins; a name that matches none falls to Family::kOther.
    static constexpr Prefix kPrefixes[] = {
        {"kvo_SemTest", Family::kSemaphore},
        {"kvo_Sem", Family::kSemaphore},
        {"kvo_Mutex", Family::kMutex},
        {"kvo_MsgXchg", Family::kExchange},
        {"kvo_PMsg", Family::kExchange},
        {"kvo_Msg", Family::kExchange},
        {"kvo_EventQueue", Family::kEventQueue},
        {"kvo_EventGroup", Family::kEventGroup},
        {"kvo_EventFlags", Family::kEventGroup},
        {"kvo_Pipe", Family::kPipe},
        {"kvo_PBlock", Family::kBlockPool},
        {"kvo_RawBlock", Family::kBlockPool},
        {"kvo_Block", Family::kBlockPool},
        {"kvo_Timer", Family::kTimer},
        {"kvo_Task", Family::kTask},
        {"kvo_LSR", Family::kLsr},
        {"kvo_Heap", Family::kHeap},
        {"mp_", Family::kPortal},
    };
    for (const Prefix& p : kPrefixes) {
        // substr clamps to the name's length, so a name shorter than the prefix simply fails to
        // match.
        if (std::string_view(name).substr(0, p.text.size()) == p.text)
            return p.family;
    }
    return Family::kOther;
}

TargetModel::TargetModel(const GenOptions& options) : options_(options) {
    BuildTasks(options.seed);
    BuildObjects();
    BuildServices();
}

SimObject TargetModel::Named(const std::string& name, uint32_t handle, Family family) {
    SimObject o;
    // A name is cut to 21 characters, while each name still takes a 24-byte slot: the first lands
    // at kRamBase + 0x2000 = 0x20002000, the next at 0x20002018.
    o.name = name.substr(0, 21);
    o.handle = handle;
    o.nameAddress = nextNameAddress_;
    nextNameAddress_ += 24;
    o.family = family;
    return o;
}

void TargetModel::BuildTasks(uint64_t seed) {
    // Derived differently from BuildObjects' seed, so the two random streams differ.
    SimRandom rng(seed * 31 + 7);
    const uint32_t appTasks = options_.tasks;
    // One more than the application tasks, for the null task at index 0.
    const uint32_t total = appTasks + 1;
    // Private stacks share the stack area; many tasks get smaller stacks.
    const uint32_t maxStack =
        std::max<uint32_t>(256, std::min<uint32_t>(4096, kStackAreaSize / total) & ~63u);
    uint32_t stackCursor = kStackArea;
    uint32_t poolEntry = 0;

    for (uint32_t i = 0; i < total; ++i) {
        SimTask t;
        const std::string name = i == 0 ? "kvo_Nulltask" : Pick(kTaskNames, i - 1, "Task%03u");
        t.object = Named(name, TcbAddress(i), Family::kTask);
        // Below(15) + 1 gives priorities 1 to 15; only the null task has 0.
        t.priority = i == 0 ? 0 : 1 + rng.Below(kPriorities - 1);
        if (i == 0) {
            t.stackSize = 256;
        } else {
            // A multiple of 256 from 256 to 4096, no larger than maxStack.
            t.stackSize = std::min(maxStack, 256u * rng.Between(1, 16));
        }
        // Task 1 is event-driven, task 2 periodic and task 3 a worker, and so on in threes; with
        // no LSRs, the tasks at i % 3 == 1 become workers instead.
        t.pattern = i == 0                              ? TaskPattern::kPeriodic
                    : (options_.lsrs > 0 && i % 3 == 1) ? TaskPattern::kEventDriven
                    : (i % 3 == 2)                      ? TaskPattern::kPeriodic
                                                        : TaskPattern::kWorker;
        t.sleepTicks = rng.Between(2, 50);
        // Every fourth task runs on a stack from the pool while it lasts.
        t.sharedStack = i != 0 && i % 4 == 3 && poolEntry < kStackPoolEntries;
        if (t.sharedStack) {
            t.stackSize = kStackPoolEntrySize;
            // Replaces the size drawn above; that draw was still made, so later random values stay
            // the same either way.
            t.stackStart = kStackPoolStart + poolEntry++ * kStackPoolEntrySize;
        } else {
            t.stackStart = stackCursor;
            stackCursor += t.stackSize;
        }
        // Most tasks use 30 to 70 % of their stack; one runs close to its end.
        const uint32_t percent = i == 2 ? 96 : rng.Between(30, 70);
        // Peak and base stay word-aligned; for example, a 1024-byte stack at 50 % gives a peak of
        // 512 and a base of 256.
        t.stackPeak = std::max<uint32_t>(64, t.stackSize * percent / 100) & ~3u;
        t.stackBase = std::max<uint32_t>(32, t.stackPeak / 2) & ~3u;
        tasks_.push_back(t);
    }
    // Worker and event-driven tasks wait on semaphores laid out in BuildObjects:
    // one per LSR first, then one per worker task.
    uint32_t workerSem = options_.lsrs;
    for (uint32_t i = 1; i < total; ++i) {
        SimTask& t = tasks_[i];
        if (t.pattern == TaskPattern::kEventDriven)
            t.semaphore = (i / 3) % options_.lsrs;
        else if (t.pattern == TaskPattern::kWorker)
            t.semaphore = workerSem++;
    }
}

void TargetModel::BuildObjects() {
    const KernelRelease v = options_.release();
    // LSRs: control blocks from 5.2 on, functions in flash before.
    const uint32_t lsrCount = options_.lsrs + 1;
    // Index 0 is the tick LSR, so there is one more LSR than options_.lsrs.
    for (uint32_t i = 0; i < lsrCount; ++i) {
        const std::string name = i == 0 ? "kvo_TickLSR" : Pick(kLsrNames, i - 1, "Lsr%02u");
        // From 5.2 on, the handle is a control block in RAM; before that, it is a function address
        // in flash.
        const uint32_t handle =
            v >= release::k5_2_0 ? kLcbPool + i * kLcbStride : kFlashBase + 0x4000 + i * 0x80;
        lsrs_.push_back(Named(name, handle, Family::kLsr));
    }
    SimRandom rng(options_.seed * 131 + 3);
    for (uint32_t i = 0; i <= options_.isrs; ++i) {
        SimIsr isr;
        const std::string name = i == 0 ? "TickISR" : Pick(kIsrNames, i - 1, "Irq%02uISR");
        isr.object = Named(name, kFlashBase + 0x2000 + i * 0x40, Family::kIsr);
        isr.priority = i == 0 ? 8 : rng.Between(1, 15);
        // The tick period follows from the tick rate, for example 1000 Hz gives 1000 us.
        isr.periodUs = i == 0 ? 1000000 / options_.tickRate : rng.Between(300, 4000);
        // Device ISR k hands its work to LSR k; extra ISRs share the LSRs.
        isr.lsr =
            (i == 0 || options_.lsrs == 0) ? -1 : static_cast<int32_t>(1 + (i - 1) % options_.lsrs);
        isrs_.push_back(isr);
    }

    uint32_t workers = 0;
    for (const SimTask& t : tasks_)
        workers += t.pattern == TaskPattern::kWorker ? 1 : 0;
    // Semaphores are one per LSR, then one per worker, then two spare ones named by letter;
    // portals exist only on MPU kernels.
    const PoolPlan plans[] = {
        {Family::kSemaphore, "sem", options_.lsrs + workers + 2},
        {Family::kMutex, "mtx", 3},
        {Family::kExchange, "xchg", 3},
        {Family::kEventQueue, "evq", 2},
        {Family::kEventGroup, "flags", 2},
        {Family::kPipe, "pipe", 2},
        {Family::kBlockPool, "pool", 3},
        {Family::kTimer, "tmr", 3},
        {Family::kHeap, "heap", 1},
        {Family::kPortal, "portal", Mpu() ? 2u : 0u},
    };
    for (const PoolPlan& plan : plans) {
        // Each family's pool starts its own 0x1000 span, with objects 0x10 apart.
        const uint32_t base = PoolBase(plan.family);
        std::vector<SimObject>& list = objects_[static_cast<int>(plan.family)];
        for (uint32_t i = 0; i < plan.count; ++i) {
            std::string name;
            if (plan.family == Family::kSemaphore && i < options_.lsrs)
                name = "sem" + StemOf(lsrs_[1 + i].name);
            else if (plan.family == Family::kSemaphore && i < options_.lsrs + workers)
                name = StrFormat("semWork%u", i - options_.lsrs);
            else if (plan.family == Family::kHeap)
                name = "kvo_heap";
            else
                name = StrFormat("%s%c", plan.prefix, static_cast<char>('A' + i % 26));
            list.push_back(Named(name, base + i * kObjectStride, plan.family));
        }
    }
    for (uint32_t i = 0; i < 6; ++i) {
        // A user event's name handle is the address of its name in flash.
        const uint32_t address = kFlashBase + 0x20000 + i * 0x20;
        SimObject o;
        o.name = kUserEventNames[i];
        o.handle = address;
        o.nameAddress = address;
        o.family = Family::kUserEvent;
        objects_[static_cast<int>(Family::kUserEvent)].push_back(o);
    }

    // At this point objects_ still holds nothing for tasks, LSRs and ISRs, so the family loop
    // below adds none of them a second time.
    for (const SimTask& t : tasks_)
        handleTable_.push_back(t.object);
    for (const SimObject& o : lsrs_)
        handleTable_.push_back(o);
    for (const SimIsr& i : isrs_)
        handleTable_.push_back(i.object);
    for (int f = 0; f < static_cast<int>(Family::kCount); ++f) {
        for (const SimObject& o : objects_[f])
            handleTable_.push_back(o);
    }
    // Only now are the task, LSR and ISR lists filled, so Objects() also serves these families.
    objects_[static_cast<int>(Family::kTask)].clear();
    for (const SimTask& t : tasks_)
        objects_[static_cast<int>(Family::kTask)].push_back(t.object);
    objects_[static_cast<int>(Family::kLsr)] = lsrs_;
    for (const SimIsr& i : isrs_)
        objects_[static_cast<int>(Family::kIsr)].push_back(i.object);
}

void TargetModel::BuildServices() {
    const KernelRelease v = options_.release();
    const ServiceTable& table = ServiceTable::ForKernel(v.code());
    const auto rows = table.Rows();
    const bool oldFormat = OldFormat();
    // Releases from 4.4 up to, but not including, 5.2 take their ids from the table's second
    // column.
    const bool secondColumn = v >= release::k4_4_0 && v < release::k5_2_0;

    auto make = [&](int r) {
        const ServiceRow& row = rows[static_cast<std::size_t>(r)];
        SimService s;
        s.id = secondColumn ? row.secondId : row.id;
        s.row = r;
        // The top four bits of the id give the logged parameter count; for example, id 0x3025 logs
        // 3.
        s.logged = static_cast<uint8_t>(s.id >> 12);
        std::copy(std::begin(row.parameterKinds), std::end(row.parameterKinds), s.kinds);
        s.returnKind = row.returnKind;
        s.family = FamilyOfService(row.name);
        s.portal = s.family == Family::kPortal;
        return s;
    };
    // The first row a lookup of `name`'s id lands on, or -1.
    auto usable = [&](int r) {
        const ServiceRow& row = rows[static_cast<std::size_t>(r)];
        const uint16_t id = secondColumn ? row.secondId : row.id;
        if (row.name == nullptr || row.name[0] == '\0' || id == kNoServiceId || id == 0)
            return false;
        const int count = table.ParameterCount(r);
        const int logged = id >> 12;
        // The record must carry every parameter the listing shows, and the old
        // 24-byte records carry three at most.
        if (logged > 6 || count > logged || (oldFormat && count > 3))
            return false;
        const ServiceMatch match = table.LookupService(id);
        return match.found && match.row == r;
    };
    auto find = [&](const char* name) {
        // Rows before 7 and the last row are never considered, here and in the main loop below.
        for (int r = 7; r + 1 < static_cast<int>(rows.size()); ++r) {
            if (usable(r) && std::string_view(rows[static_cast<std::size_t>(r)].name) == name)
                return make(r);
        }
        // The default service has id 0, which usable() never accepts, so id 0 marks a service this
        // kernel lacks.
        return SimService{};
    };

    for (int r = 7; r + 1 < static_cast<int>(rows.size()); ++r) {
        if (!usable(r))
            continue;
        const SimService s = make(r);
        // Portal services go only to portals_, never into the plain or LSR lists.
        if (s.portal) {
            portals_.push_back(s);
            continue;
        }
        // Services that block or create and delete stay out of the random mix;
        // the model calls the blocking ones itself.
        const std::string_view name(rows[static_cast<std::size_t>(r)].name);
        bool waits = false;
        // Any timeout parameter marks the service as one that can wait.
        for (uint8_t k : s.kinds)
            waits = waits || k == kKindTimeout;
        if (waits || name.find("Sleep") != std::string_view::npos ||
            name.find("Suspend") != std::string_view::npos ||
            name.find("Stop") != std::string_view::npos ||
            name.find("Delete") != std::string_view::npos ||
            name.find("PowerDown") != std::string_view::npos) {
            continue;
        }
        plain_.push_back(s);
        // The LSR list is the plain list minus task and heap services.
        if (s.family != Family::kTask && s.family != Family::kHeap)
            lsrSafe_.push_back(s);
    }
    // The names must match the table exactly, parentheses included.
    semSignal_ = find("kvo_SemSignal()");
    semTest_ = find("kvo_SemTest()");
    taskSleep_ = find("kvo_TaskSleep()");
    taskStart_ = find("kvo_TaskStart()");
}

}  // namespace kvo::sim
