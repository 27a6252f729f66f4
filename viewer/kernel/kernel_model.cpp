/*
 * Brings the viewer's model of a running kernel up to date from a target. CheckTarget is the entry
 * point: when a recheck is pending and the target looks restarted, it runs InitialiseTarget;
 * otherwise it only checks the handshake word. InitialiseTarget reads the release, creates the
 * pools, then fills the shared KernelConfigRecord in a fixed order: symbols, the kvo_cf
 * configuration block mapped onto 4.0 word positions, heap, MPU, system stack and pool
 * descriptors. The release held in facts_ chooses every layout read. RefreshControlBlocks later
 * loads handles, tasks and control-block pools, using flags in state_ so each table is read once
 * until the flag is cleared.
 */
#include "viewer/kernel/kernel_model.h"

#include <algorithm>
#include <span>
#include <utility>

#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

using R = KernelConfigRecord;

// One configuration word taken from word t of the target's kvo_cf.
struct WordMap {
    // Index of the record's configuration word, in 4.0 positions, that receives the value.
    uint8_t w;
    // Index of the 32-bit word in the target's kvo_cf buffer, so the value comes from bytes 4·t to
    // 4·t+3.
    uint8_t t;
};

// kvo_cf of each layout mapped onto the 4.0 word positions.
constexpr WordMap k520[] = {{0, 0},   {2, 1},   {4, 2},   {5, 5},   {6, 6},   {7, 7},   {8, 8},
                            {10, 10}, {11, 11}, {12, 23}, {13, 24}, {14, 25}, {19, 16}, {21, 17},
                            {22, 18}, {23, 19}, {32, 20}, {34, 21}, {35, 22}, {36, 14}, {38, 26},
                            {39, 27}, {40, 13}, {41, 15}, {43, 3},  {44, 4},  {45, 9},  {46, 12}};
constexpr WordMap k440[] = {{0, 0},   {2, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},   {8, 6},
                            {9, 7},   {10, 8},  {11, 9},  {12, 10}, {13, 11}, {14, 12}, {19, 17},
                            {21, 16}, {22, 20}, {23, 19}, {32, 18}, {34, 21}, {35, 22}, {36, 14},
                            {37, 23}, {38, 24}, {39, 25}, {40, 13}, {41, 15}, {42, 26}};
constexpr WordMap k431[] = {{0, 0},   {2, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},   {8, 6},
                            {9, 7},   {10, 8},  {11, 9},  {12, 10}, {13, 11}, {14, 12}, {19, 17},
                            {21, 16}, {22, 20}, {23, 19}, {32, 18}, {34, 21}, {35, 22}, {36, 14},
                            {37, 23}, {38, 24}, {39, 25}, {40, 13}, {41, 15}};
constexpr WordMap k430[] = {{0, 0},   {2, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},   {8, 6},
                            {9, 7},   {10, 8},  {11, 9},  {12, 10}, {13, 11}, {14, 12}, {19, 16},
                            {21, 15}, {22, 19}, {23, 18}, {32, 17}, {34, 20}, {35, 21}, {36, 14},
                            {37, 22}, {38, 23}, {39, 24}, {40, 13}};
constexpr WordMap k420[] = {{0, 0},   {2, 1},   {4, 2},   {5, 3},   {6, 4},   {7, 5},
                            {8, 6},   {9, 7},   {10, 8},  {11, 9},  {12, 10}, {13, 11},
                            {14, 12}, {19, 15}, {21, 14}, {22, 18}, {23, 17}, {32, 16},
                            {34, 19}, {35, 20}, {36, 13}, {37, 21}, {38, 22}, {39, 23}};
// The 4.1 map is the only one that writes record word 1.
constexpr WordMap k410[] = {{0, 0},   {1, 1},   {2, 2},   {4, 3},   {5, 4},   {6, 5},
                            {7, 6},   {8, 7},   {9, 8},   {10, 9},  {11, 10}, {12, 11},
                            {13, 12}, {14, 13}, {19, 17}, {21, 16}, {22, 20}, {23, 19},
                            {32, 18}, {34, 21}, {35, 22}, {36, 14}, {37, 23}};

// Pool symbols of kernels 4.2 and later, with the descriptor they fill.
struct PoolSymbol {
    const char* name;
    uint32_t descriptor;
    // Marks the queue pool. Before 5.2 its descriptor's control-block size is not read.
    bool isQueue;
};
// Read by ReadPoolDescriptors for 4.2 and later. In that function, kvo_qcbs is the only entry
// whose isQueue flag changes anything.
constexpr PoolSymbol kClassicPools[] = {
    {"kvo_bcbs", R::kBcbPool, false},   {"kvo_mcbs", R::kMcbPool, false},
    {"kvo_mucbs", R::kMucbPool, false}, {"kvo_pcbs", R::kPcbPool, false},
    {"kvo_picbs", R::kPicbPool, false}, {"kvo_qcbs", R::kQcbPool, true},
    {"kvo_tcbs", R::kTcbPool, false},   {"kvo_tmcbs", R::kTmcbPool, false},
};
// Pools that only 5.2 and later have, read after the classic ones.
constexpr PoolSymbol kPools52[] = {
    {"kvo_egcbs", R::kEgcbPool, false}, {"kvo_eqcbs", R::kEqcbPool, false},
    {"kvo_scbs", R::kScbPool, false},   {"kvo_xcbs", R::kXcbPool, false},
    {"kvo_lcbs", R::kLcbPool, false},
};
// Older kernels name each pool's three pointers kvo_<type>i, x and n.
constexpr std::pair<const char*, uint32_t> kOldPools[] = {
    {"bcb", R::kBcbPool},   {"mcb", R::kMcbPool}, {"mucb", R::kMucbPool}, {"pcb", R::kPcbPool},
    {"picb", R::kPicbPool}, {"qcb", R::kQcbPool}, {"tcb", R::kTcbPool},   {"tmcb", R::kTmcbPool},
};

// Record offset of the kvo_mpt address field.
constexpr uint32_t kMpuTableAddress = R::kMpuTable + 4;

// The session of a model standing alone: no channel, no settings, no
// windows to tell.
class StandAloneSession final : public KernelModelSession {
  public:
    // Returning null makes InitialiseTarget keep whatever port access_ already has.
    TargetPort* StartChannel() override { return nullptr; }
    // Zero leaves diagnostics bit 2 clear, so the tl_ready report is skipped.
    uint32_t Diagnostics() override { return 0; }
    void ReloadStartupSettings() override {}
    void ReloadConfigsSection() override {}
    void CreateSessionObjects() override {}
    void AddMemoryRegion(const std::string&, uint32_t, uint32_t, uint32_t) override {}
    void ResetProfileTables(bool) override {}
    void LocateAndLoad() override {}
    void ResetStackScanResults() override {}
    void SetEventBufEnable(uint32_t) override {}
};

// Function-local static, built once on first use and shared by every stand-alone model. It holds
// no state, so sharing it changes nothing between models.
KernelModelSession& StandAlone() {
    static StandAloneSession session;  // holds no state
    return session;
}

}  // namespace

// handleTable_ gets a pointer to state_, so the table and the model read and set the same state
// flags. AttachModel runs in the body, after every member has been constructed.
KernelModel::KernelModel(KernelConfigRecord& record,
                         Notifier& notifier,
                         KernelModelSession& session)
    : record_(record),
      notifier_(notifier),
      session_(session),
      state_(SessionState::From(record)),
      handleTable_(record, &state_) {
    handleTable_.AttachModel(this);
}

// A model with no session of its own delegates to the main constructor with the shared no-op
// session.
KernelModel::KernelModel(KernelConfigRecord& record, Notifier& notifier)
    : KernelModel(record, notifier, StandAlone()) {}

// Gives the record offset of a pool type's descriptor. RefreshControlBlocks uses it to find each
// pool's first and last addresses. Any type without a case here yields 0.
uint32_t KernelModel::PoolDescriptorOffset(PoolType type) {
    switch (type) {
        case PoolType::kBcb:
            return R::kBcbPool;
        case PoolType::kMcb:
            return R::kMcbPool;
        case PoolType::kMucb:
            return R::kMucbPool;
        case PoolType::kPcb:
            return R::kPcbPool;
        case PoolType::kPicb:
            return R::kPicbPool;
        case PoolType::kQcb:
            return R::kQcbPool;
        case PoolType::kTmcb:
            return R::kTmcbPool;
        case PoolType::kEgcb:
            return R::kEgcbPool;
        case PoolType::kEqcb:
            return R::kEqcbPool;
        case PoolType::kScb:
            return R::kScbPool;
        case PoolType::kXcb:
            return R::kXcbPool;
        case PoolType::kLcb:
            return R::kLcbPool;
        default:
            return 0;
    }
}

// Searches kPoolTypes linearly; the index it finds is also the slot in pools_. The result is null
// when the type is not listed or when its slot has not been filled, which is the case for the
// later types before 5.2.
ControlBlockPool* KernelModel::pool(PoolType type) const {
    for (size_t i = 0; i < kPoolTypes.size(); ++i) {
        if (kPoolTypes[i] == type)
            return pools_[i].get();
    }
    return nullptr;
}

// Clears the loaded-once mark on every pool that exists, so the next load reads each one afresh.
// Empty slots are skipped.
void KernelModel::ResetPoolFlags() {
    for (size_t i = 0; i < pools_.size(); ++i) {
        if (pools_[i])
            pools_[i]->ClearLoadedOnce();
    }
}

// Before 5.2 only the first kClassicPoolCount types get pools. Pools that already exist are kept,
// so calling this again only fills empty slots.
void KernelModel::CreatePools() {
    const size_t count =
        facts_.release() >= release::k5_2_0 ? kPoolTypes.size() : kClassicPoolCount;
    for (size_t i = 0; i < count; ++i) {
        if (!pools_[i]) {
            pools_[i] = std::make_unique<ControlBlockPool>(PoolTypeCode(kPoolTypes[i]), access_,
                                                           facts_, notifier_);
        }
    }
}

// The callback passes each loaded block's address and name into the handle table's name index. It
// captures this, so it must not outlive the model.
ControlBlockPool::NameSink KernelModel::NameSink() {
    return [this](uint32_t address, const std::string& name) {
        handleTable_.AddNameIndex(address, name);
    };
}

// Starts from the stored record so fields that findSymbol leaves alone keep their earlier values.
// The result is written back whether or not the symbol was found, and the return value reports
// only whether it was found.
bool KernelModel::FindInto(const std::string& name, uint32_t offset, int32_t width) {
    SymbolRecord symbol = record_.Symbol(offset);
    const bool found = access_.findSymbol(name, symbol, width);
    record_.SetSymbol(offset, symbol);
    return found;
}

bool KernelModel::FindEitherInto(const std::string& name,
                                 const std::string& fallback,
                                 uint32_t offset,
                                 int32_t width) {
    // The fallback name is tried only when the first is not found. Both write to the same record
    // offset.
    return FindInto(name, offset, width) || FindInto(fallback, offset, width);
}

// The TCB view is created once and kept, even if the release changes later. The error table is
// rebuilt whenever the release code differs from the one it was built for.
void KernelModel::SelectVersionViews() {
    const KernelRelease v = facts_.release();
    if (!tcbView_)
        tcbView_ = MakeTcbView(v.code(), access_, facts_, notifier_);
    // The names follow the data set in use: a capture of another release
    // brings its own table.
    if (!errorTable_ || errorTableVersion_ != v.code()) {
        errorTable_ = MakeErrorTable(v.code(), record_);
        errorTableVersion_ = v.code();
    }
}

// Sets the release and takes the MPU fact from the record as it stands, without reading the
// target.
void KernelModel::SetKernelVersion(uint32_t version) {
    facts_.kernelVersion = version;
    facts_.mpuPresent = record_.MpuPresent() != 0;
}

// Acts only when state_.recheck is set, and clears it first, so repeated calls return the cached
// result. busy_ makes a nested call return the cached result instead of starting a second check.
bool KernelModel::CheckTarget() {
    if (state_.recheck == 0)
        return lastResult_;
    state_.recheck = 0;
    if (busy_)
        return lastResult_;
    busy_ = true;
    lastResult_ = false;
    // The || short-circuits, so ReadTlReady runs only when the model is already initialised. Any
    // handshake value other than kReadyWord counts as a restart and takes the full path.
    const bool restarted = !initialised_ || ReadTlReady() != kReadyWord;
    if (restarted) {
        initialised_ = false;
        session_.ReloadStartupSettings();
        // Clears the stored MPU table address so an old one cannot mark an MPU as present.
        // InitialiseTarget sets it again if the table symbol is found.
        record_.SetWord(kMpuTableAddress, 0);
        // A failed initialisation leaves initialised_ false, so the next recheck takes the full
        // path again.
        if (!InitialiseTarget()) {
            busy_ = false;
            return false;
        }
        initialised_ = true;
    } else {
        // Reached only after the first read returned kReadyWord. The word is read again and 1, 3
        // and kReadyWord are all accepted.
        const uint32_t ready = ReadTlReady();
        if (ready != 1 && ready != 3 && ready != kReadyWord) {
            busy_ = false;
            return false;
        }
    }
    // Both paths end here: the extras are re-read and the stack scans are reset. The result is
    // then cached for calls made while no recheck is pending.
    ReadTargetExtras();
    session_.ResetStackScanResults();
    targetReadyNotice_ = true;
    lastResult_ = true;
    busy_ = false;
    return true;
}

uint32_t KernelModel::ReadTlReady() {
    return access_.readWord(record_.TracelensReady().address);
}

// Each step depends on the ones before it: the release picks the layouts, and kvo_cf must be found
// before ReadConfiguration. Any false return leaves the model uninitialised.
bool KernelModel::InitialiseTarget() {
    // Every read below goes through the channel.
    if (TargetPort* port = session_.StartChannel())
        access_.SetPort(port);
    // Diagnostics bit 2 asks for the handshake word before anything else runs.
    if ((session_.Diagnostics() & 4) != 0) {
        SymbolRecord ready;
        if (access_.findSymbol("tl_ready", ready, 4)) {
            notifier_.Show(StrFormat("tl_ready address= %8.8x,  tl_ready value= %d", ready.address,
                                     static_cast<int>(ready.value)));
        } else {
            notifier_.Show("TracelensError: Could not find tl_ready symbol");
        }
    }
    // The release picks every layout read after it. Without a usable answer the version of a loaded
    // capture stays in force.
    const KernelRelease v{access_.symbolWord("kvo_Version")};
    // An unknown release returns before facts_ changes.
    if (!v.Known())
        return false;
    facts_.kernelVersion = v.code();
    // The pools and session objects are sized for this release.
    session_.CreateSessionObjects();
    // Pools are created only after the release is stored, because how many exist depends on it.
    CreatePools();
    // A first start resets the handshake word the support module left.
    if (firstStart_) {
        // If tl_ready cannot be found, the release is taken from the kvoVersion half-word.
        // firstStart_ stays set, so the reset is tried again on the next start.
        if (!FindInto("tl_ready", R::kTracelensReady, 4)) {
            facts_.kernelVersion = access_.symbolHalf("kvoVersion");
            if (facts_.kernelVersion == 0)
                record_.SetSymbolValue(R::kTracelensReady, 0);
            return false;
        }
        // kFirstStartWord is written back as 1 and any other value as 0, both to the record and to
        // the target.
        const uint32_t word = record_.TracelensReady().value == kFirstStartWord ? 1 : 0;
        record_.SetSymbolValue(R::kTracelensReady, word);
        access_.writeWord(record_.TracelensReady().address, word, 4);
        firstStart_ = false;
    }
    // The plug-in may have changed the settings since the last start.
    session_.ReloadConfigsSection();
    // Nothing else can be trusted until the support module says it is ready.
    const uint32_t ready = ReadTlReady();
    record_.SetSymbolValue(R::kTracelensReady, ready);
    // A handshake still at kFirstStartWord is stored as 1 and accepted.
    if (ready == kFirstStartWord) {
        record_.SetSymbolValue(R::kTracelensReady, 1);
    } else if (ready != 1 && ready != 3 && ready != kReadyWord) {
        // Also a target of the other byte order (1 or 3 byte-reversed).
        return false;
    }
    // The stack scans compare against the fill pattern.
    if (!FindInto("ob_stk_fill_val", R::kStackFillValue, 4)) {
        // Without the symbol, the fill value falls back to TargetAccess::kUninitialisedPointer
        // before it is copied into the configuration word.
        record_.SetSymbolValue(R::kStackFillValue, TargetAccess::kUninitialisedPointer);
    }
    record_.SetConfigWord(R::kCfStackFillPattern, record_.StackFillValue().value);
    // Build options decide which optional tables exist.
    record_.SetBuildFlags(access_.symbolWord("kvo_BuildFlags"));
    // Tables read before the kernel set kvo_init would be garbage.
    if (v >= release::k4_1_0 && cachedInit_ == 0) {
        cachedInit_ = access_.symbolWord("kvo_init");
        if (cachedInit_ == 0)
            return false;
    }
    // Tells the support module the viewer now owns the handshake.
    access_.writeWord(record_.TracelensReady().address, kReadyWord, 4);
    // Kernels built without the count use the classic 85 error codes.
    if (!FindInto("tl_KVO_NUM_ERRORS", R::kNumErrors, 4)) {
        record_.SetSymbolValue(R::kNumErrors, 85);
    }
    FindInto("tl_KVO_RSA_SIZE", R::kRsaSize, 4);
    FindInto("kvo_frport", R::kFreePort, 4);
    // Required, because ReadConfiguration reads from this symbol's address.
    if (!FindInto("kvo_cf", R::kKernelConfig, 4))
        return false;
    // Processor and MPU facts start unknown; the configuration read and the
    // MPU table below settle them.
    susplocPresent_ = access_.symbolWord("tl_susploc") != 0;
    processorWord_ = access_.symbolWord("kvo_Processor");
    record_.SetMpuPresent(0);
    facts_.mpuPresent = false;
    record_.SetSymbolValue(R::kPriorityUp, 1);
    if (!ReadConfiguration())
        return false;
    // Only processors with an MPU (0x7xxx) have the region table.
    if (v >= release::k4_4_0 && (processorWord_ & 0xF000) == 0x7000) {
        FindEitherInto("kvo_mpt", "mp_mpt", R::kMpuTable);
        if (record_.MpuTable().address != 0)
            record_.SetMpuPresent(1);
    }
    facts_.mpuPresent = record_.MpuPresent() != 0;
    // Heap fences and the byte-order probe came with the 4.3 heap.
    if (v >= release::k4_3_0) {
        FindInto("tl_KVO_HEAP_FENCES", R::kHeapFences, 4);
        FindInto("tl_endian_test", R::kEndianTest, 4);
    }
    // The views need the release and the MPU fact settled above.
    SelectVersionViews();
    // A kvo_cf the kernel has not filled in yet reads as zeros.
    if (record_.TicksPerSecond() == 0 || record_.NumTasks() == 0)
        return false;
    // Kernels that export the current task's address hold it indirectly.
    if (FindInto("tl_kvo_ct_address", R::kCurrentTask, 4)) {
        // The symbol holds the current task's address, so its value becomes the record's
        // current-task address.
        record_.SetSymbolAddress(R::kCurrentTask, record_.CurrentTask().value);
    } else {
        FindInto("kvo_ct", R::kCurrentTask, 4);
    }
    // LSRs have control blocks, and a current one, from 5.2 on.
    if (v >= release::k5_2_0)
        FindInto("kvo_clsr", R::kCurrentLsr, 4);
    facts_.ctstartPresent = access_.symbolByte("kvo_ctstart") != 0;
    booleanSize_ = access_.symbolWord("tl_booleansz");
    // The width comes from tl_booleansz rather than a fixed 4 bytes.
    FindInto("kvo_htpres", R::kHandleTablePresent, static_cast<int32_t>(booleanSize_));
    FindEitherInto("kvo_hti", "long _kvo_hti", R::kHandleTableStart);
    FindInto("kvo_rq", R::kReadyQueue, 4);
    FindInto("kvo_rqtop", R::kReadyQueueTop, 4);
    if (v >= release::k4_2_0) {
        // The ready queue is an array from 4.2 on.
        record_.SetSymbolValue(R::kReadyQueue, record_.ReadyQueue().address);
        FindInto("kvo_rqx", R::kReadyQueueEnd, 4);
    }
    FindEitherInto("kvo_timer", "kvo_timeout", R::kTimer);
    FindInto("kvo_errmsg", R::kErrorMessage, 4);
    FindInto("kvo_errctr", R::kErrorCounter, 4);
    FindInto("tl_bit_position_chk", R::kBitPositionCheck, 4);
    // The handle and LSR tables are rebuilt from the new pools.
    ReadPoolDescriptors();
    lsrTable_.Reset();
    handleTable_.Reset(record_.NumTasks());
    ReadSystemStack();
    // Profiling exists only when the kernel was built with its control block.
    const bool profiling = FindInto("kvo_rtcb", R::kRunTimeControl, 4);
    session_.ResetProfileTables(profiling);
    session_.LocateAndLoad();
    return true;
}

// Both range symbols are cleared first, so 4.0 kernels, and any release without a TCB view before
// 5.2, end with a range of 0.
void KernelModel::ReadSystemStack() {
    const KernelRelease v = facts_.release();
    record_.SetSymbolValue(R::kSystemStackTop, 0);
    record_.SetSymbolAddress(R::kSystemStackTop, 0);
    record_.SetSymbolValue(R::kSystemStackEnd, 0);
    record_.SetSymbolAddress(R::kSystemStackEnd, 0);
    if (v == release::k4_0_0)
        return;
    uint32_t nullTask = 0;
    // From 4.1 on the null task is the value stored in kvo_Nulltask; below 4.1 it is the address
    // of kvo_nulltcb.
    if (v >= release::k4_1_0) {
        FindInto("kvo_Nulltask", R::kNullTask, 4);
        nullTask = record_.NullTask().value;
    } else {
        FindInto("kvo_nulltcb", R::kNullTask, 4);
        nullTask = record_.NullTask().address;
    }
    if (tcbView_)
        tcbView_->load(nullTask);
    uint32_t top = 0;
    uint32_t end = 0;
    if (v >= release::k5_2_0) {
        top = access_.symbolWord("kvo_sstop");
        // Example: kvo_sstop 0x20001000 with kvo_sssize 0x800 gives an end of 0x20001800.
        end = top + access_.symbolWord("kvo_sssize");
        FindInto("kvo_sshwm", R::kSystemStackHighWater, 4);
        FindInto("kvo_sshwmv", R::kSystemStackHighWaterValue, 4);
    } else if (tcbView_) {
        // Before 5.2 the range comes from the null task's TCB, which the view loaded just above.
        top = tcbView_->stackStart();
        end = top + tcbView_->stackSize();
    }
    record_.SetSymbolAddress(R::kSystemStackTop, top);
    record_.SetSymbolAddress(R::kSystemStackEnd, end);
}

bool KernelModel::ReadConfiguration() {
    const KernelRelease v = facts_.release();
    // Byte count of each release's kvo_cf. raw holds 196 bytes, the largest size, and only the
    // first bytes are filled from the target.
    const uint32_t bytes = v >= release::k5_2_0   ? 112
                           : v >= release::k4_4_0 ? 108
                           : v >= release::k4_3_1 ? 104
                           : v >= release::k4_3_0 ? 100
                           : v >= release::k4_1_0 ? 96
                                                  : 196;
    std::array<uint8_t, 196> raw{};
    access_.readMemory(std::span<uint8_t>(raw.data(), bytes), record_.KernelConfig().address);
    // Reads word i little-endian; for example, t(24) is bytes 96 to 99.
    auto t = [&](uint32_t i) { return LoadLe32(raw.data() + i * 4); };

    // Below 4.1 the layout is already 4.0's, so words are copied in place and six of them are then
    // zeroed.
    if (v < release::k4_1_0) {
        for (uint32_t k = 0; k < R::kConfigWordCount; ++k)
            record_.SetConfigWord(k, t(k));
        for (uint32_t k : {30u, 31u, 34u, 35u, 38u, 39u})
            record_.SetConfigWord(k, 0);
        return true;
    }

    std::span<const WordMap> map;
    if (v >= release::k5_2_0) {
        map = k520;
    } else if (v >= release::k4_4_0) {
        map = k440;
    } else if (v >= release::k4_3_1) {
        map = k431;
    } else if (v >= release::k4_3_0) {
        map = k430;
    } else if (v >= release::k4_2_0) {
        map = k420;
    } else {
        map = k410;
    }
    // Copies each mapped word. In k520, {12, 23} sets record word 12 from bytes 92 to 95 of the
    // 112-byte 5.2 block. Words with no map entry keep their earlier values.
    for (const WordMap& m : map)
        record_.SetConfigWord(m.w, t(m.t));
    if (v >= release::k5_2_0) {
        // Must come after the loop, because the map has already set word 13 to t(24). Here it is
        // replaced by a quarter of that value: 400 becomes 100.
        record_.SetConfigWord(13, t(24) / 4);
    } else if (v < release::k4_2_0) {
        // The 4.1 map sets neither word, so they are zeroed to drop earlier values.
        record_.SetConfigWord(38, 0);
        record_.SetConfigWord(39, 0);
    }

    // Highest priority.
    if (v >= release::k5_2_0) {
        SymbolRecord count;
        if (!access_.findSymbol("kvo_pri_num", count, 4)) {
            notifier_.Show("TracelensError: Please make sure Tracelens includes kvo_pri_num");
        }
        // The symbol gives the number of priorities, so the highest is one less: 32 priorities
        // give 31.
        record_.SetConfigWord(R::kCfHighestPriority, count.value - 1);
        if (!FindInto("kvo_pri_up", R::kPriorityUp, 4)) {
            notifier_.Show("TracelensError: Please make sure Tracelens includes kvo_pri_up");
        }
    } else if (v >= release::k4_2_0) {
        const uint32_t highest = access_.symbolWord("cf_max_priority");
        if (highest == 0) {
            notifier_.Show("TracelensError: Please make sure Tracelens includes cf_max_priority");
        }
        record_.SetConfigWord(R::kCfHighestPriority, highest);
    }

    // Stack pool.
    const uint32_t poolStart = access_.symbolWord("kvo_spmin");
    record_.SetConfigWord(R::kCfStackPoolStart, poolStart);
    // The end is start plus entry size times count. For example, 0x1000 + 256 × 4 = 0x1400.
    record_.SetConfigWord(R::kCfStackPoolEnd,
                          poolStart + record_.StackPoolEntrySize() * record_.StackPoolCount());

    // A heap that cannot be read fails the whole configuration and so the initialisation.
    if (!ReadHeap(v))
        return false;
    if (v >= release::k4_4_0)
        ReadMpuSize(v);
    if (v >= release::k5_2_0)
        record_.SetConfigWord(9, kReadyWord);
    return true;
}

// Checks releases from newest to oldest. 5.0 and later use the configured start and size. 4.4.1 up
// to 5.0 gets fixed markers. 4.3.0 up to 4.4.1 reads the heap control block. Older kernels read
// two symbols.
bool KernelModel::ReadHeap(KernelRelease v) {
    auto configuredHeap = [&] {
        record_.SetConfigWord(R::kCfHeapStart, record_.HeapStartConfigured());
        record_.SetConfigWord(R::kCfHeapEnd, record_.HeapStartConfigured() + record_.HeapSize());
    };
    // At 5.2 and later a missing eh_hvp only shows a notice, and the configured heap is still
    // used.
    if (v >= release::k5_2_0) {
        if (!FindInto("eh_hvp", R::kHeapControl, 4)) {
            notifier_.Show("TracelensError: Could not read eh_hvp from the target - eheap");
        }
        configuredHeap();
        return true;
    }
    if (v >= release::k5_0_0) {
        if (!FindEitherInto("hvp", "eh_hvp", R::kHeapControl)) {
            notifier_.Show("TracelensError: Could not read hvp or eh_hvp from the target - eheap");
        }
        configuredHeap();
        return true;
    }
    if (v >= release::k4_4_1) {
        // These releases keep no heap symbol; fixed markers stand in.
        record_.SetConfigWord(R::kCfHeapStart, 0x77770000);
        record_.SetConfigWord(R::kCfHeapEnd, 0x77777777);
        return true;
    }
    if (v >= release::k4_3_0) {
        SymbolRecord heap;
        bool found = false;
        // 4.3.0 looks the symbol up into a local, leaving the record's heap control unchanged.
        // Later releases store it in the record.
        if (v == release::k4_3_0) {
            found = access_.findSymbol("kvo_heap", heap, 4);
        } else {
            found = FindInto("kvo_heap", R::kHeapControl, 4);
            heap = record_.HeapControl();
        }
        if (!found) {
            notifier_.Show("TracelensError: Could not read kvo_heap from the target");
            return false;
        }
        std::array<uint8_t, 20> control{};
        access_.readMemory(control, heap.address);
        // In 4.3.0 the heap start is the control block's second word; in later releases it is the
        // first. The end is the start plus the configured size.
        const uint32_t start = LoadLe32(control.data() + (v == release::k4_3_0 ? 4 : 0));
        record_.SetConfigWord(R::kCfHeapStart, start);
        record_.SetConfigWord(R::kCfHeapEnd, start + record_.HeapSize());
        // From 4.4.0 the control-block region is registered with kHeapControlSize440 instead of
        // kHeapControlSize.
        session_.AddMemoryRegion("kvo_heap", heap.address,
                                 v >= release::k4_4_0 ? kHeapControlSize440 : kHeapControlSize,
                                 kHeapControlRegionType);
        return true;
    }
    record_.SetConfigWord(R::kCfHeapStart, access_.symbolWord("kvo_heapmin"));
    record_.SetConfigWord(R::kCfHeapEnd, access_.symbolWord("kvo_heapmax"));
    return true;
}

// Looks for mp_mpu_sz, and before 5.2 also mp_mpu_size. If a size symbol is found, the MPU is
// present unless mp_mpu_type reads 0; a missing type symbol counts as 1.
void KernelModel::ReadMpuSize(KernelRelease v) {
    SymbolRecord size;
    bool found = access_.findSymbol("mp_mpu_sz", size, 4);
    if (!found && v < release::k5_2_0)
        found = access_.findSymbol("mp_mpu_size", size, 4);
    if (found) {
        SymbolRecord type;
        const uint32_t mpuType = access_.findSymbol("mp_mpu_type", type, 4) ? type.value : 1;
        record_.SetMpuPresent(mpuType != 0 ? 1 : 0);
    }
    if (v >= release::k5_2_0 || (v >= release::k5_0_1 && found)) {
        // Only the low byte of the size is kept: 0x1208 becomes 0x08. From 5.2 this is written
        // even when no size symbol was found.
        record_.SetConfigWord(R::kCfMpuSize, size.value & 0xFF);
    }
    // Only 5.1.x releases with a size symbol quarter the event buffer size word.
    if (v >= release::k5_1_0 && v < release::k5_2_0 && found) {
        record_.SetConfigWord(R::kCfEventBufferSize, record_.EventBufferSize() / 4);
    }
}

// Returns at once after a successful load. Below 4.2, each pool's first, last and next pointers
// are separate symbols named kvo_<type>i, x and n.
void KernelModel::ReadPoolDescriptors() {
    if (state_.poolDescriptorsLoaded == 1)
        return;
    const KernelRelease v = facts_.release();
    if (v < release::k4_2_0) {
        for (const auto& [type, offset] : kOldPools) {
            PoolDescriptor pool = record_.Pool(offset);
            const std::string base = std::string("kvo_") + type;
            access_.findSymbol(base + "i", pool.first, 4);
            access_.findSymbol(base + "x", pool.last, 4);
            access_.findSymbol(base + "n", pool.next, 4);
            record_.SetPool(offset, pool);
        }
    } else {
        // Descriptor size and pointer offset by release. In a 4.4 descriptor of 24 bytes, first,
        // next and last are at bytes 8, 12 and 16.
        const uint32_t size = v >= release::k5_2_0 ? 32 : v >= release::k4_4_0 ? 24 : 20;
        const uint32_t at = v >= release::k4_4_0 ? 8 : 4;
        auto read = [&](const PoolSymbol& symbol) {
            SymbolRecord scratch;
            std::array<uint8_t, 32> raw{};
            // If the symbol is missing, raw stays all zeros, so the pool's pointers are stored as
            // 0.
            if (access_.findSymbol(symbol.name, scratch, 4)) {
                access_.readMemory(std::span<uint8_t>(raw.data(), size), scratch.address);
            }
            PoolDescriptor pool = record_.Pool(symbol.descriptor);
            // From 4.4 the control-block size is the half-word at byte 6. The queue pool skips
            // this until 5.2.
            if (v >= release::k4_4_0 && (!symbol.isQueue || v >= release::k5_2_0)) {
                pool.SetControlBlockSize(LoadLe16(raw.data() + 6));
            }
            pool.first.value = LoadLe32(raw.data() + at);
            pool.next.value = LoadLe32(raw.data() + at + 4);
            pool.last.value = LoadLe32(raw.data() + at + 8);
            record_.SetPool(symbol.descriptor, pool);
        };
        for (const PoolSymbol& symbol : kClassicPools)
            read(symbol);
        if (v >= release::k5_2_0) {
            for (const PoolSymbol& symbol : kPools52)
                read(symbol);
        }
    }
    FindInto("kvo_lqi", R::kLsrQueueStart, 4);
    FindInto("kvo_lqx", R::kLsrQueueEnd, 4);
    // The loaded flag is set only when the MCB pool has a first pointer, so an empty result is
    // read again on the next call.
    if (record_.McbPool().first.value != 0)
        state_.poolDescriptorsLoaded = 1;
}

// The ADAR words are zeroed first, so they stay 0 below 4.1, from 5.1 on, and when ob_adar is
// missing.
void KernelModel::ReadTargetExtras() {
    const KernelRelease v = facts_.release();
    FindInto("kvo_etime", R::kElapsedTime, 4);
    FindInto("kvo_evben", R::kEventBufferEnable, 4);
    session_.SetEventBufEnable(record_.EventBufferEnable().value);
    record_.SetConfigWord(R::kCfAdarStart, 0);
    record_.SetConfigWord(R::kCfAdarEnd, 0);
    if (v < release::k4_1_0)
        return;
    // Word pair of a 16-byte area descriptor: 0 and 3 from 4.2 on, else 0 and 1.
    const uint32_t second = v >= release::k4_2_0 ? 12 : 4;
    auto readArea = [&](uint32_t address, uint32_t startWord) {
        std::array<uint8_t, 16> area{};
        access_.readMemory(area, address);
        record_.SetConfigWord(startWord, LoadLe32(area.data()));
        // The end goes into the record word straight after the start word.
        record_.SetConfigWord(startWord + 1, LoadLe32(area.data() + second));
    };
    if (v < release::k5_1_0) {
        SymbolRecord adar;
        if (!access_.findSymbol("ob_adar", adar, 4)) {
            notifier_.Show(
                "TracelensError: ob_adar not found. Build the ondrel lib with debug symbolics.");
        } else {
            readArea(adar.address, R::kCfAdarStart);
        }
    }
    SymbolRecord sdar;
    if (access_.findSymbol("ob_sdar", sdar, 4)) {
        readArea(sdar.address, R::kCfSdarStart);
    } else {
        record_.SetConfigWord(R::kCfSdarStart, 0);
        record_.SetConfigWord(R::kCfSdarEnd, 0);
    }
}

// Handles and tasks are re-read when either flag is zero. A failure returns false before any pool
// is touched. Once the tables are loaded for the capture, only the checks below the descriptor
// read run.
bool KernelModel::RefreshControlBlocks() {
    const KernelRelease v = facts_.release();
    if (state_.handlesRead == 0 || state_.taskRecordsRead == 0) {
        if (!handleTable_.RefreshHandles())
            return false;
        if (!handleTable_.RefreshTasks())
            return false;
        if (v >= release::k5_2_0 && !handleTable_.RefreshLsrTable())
            return false;
    }
    if (state_.poolDescriptorsLoaded == 0)
        ReadPoolDescriptors();
    if (state_.controlBlockTablesLoaded != 0)
        return true;
    // A new capture: every pool is read afresh.
    ResetPoolFlags();
    CreatePools();
    const auto sink = NameSink();
    auto loadFromDescriptor = [&](PoolType type) {
        ControlBlockPool* p = pool(type);
        if (p == nullptr)
            return;
        const PoolDescriptor d = record_.Pool(PoolDescriptorOffset(type));
        p->loadPool(d.first.value, d.last.value, false, sink);
    };
    const std::span<const PoolType> types(kPoolTypes);
    // Loads the classic pools from their descriptors' first and last addresses.
    for (PoolType type : types.first(kClassicPoolCount))
        loadFromDescriptor(type);
    if (v >= release::k4_2_0) {
        // The ready-queue heads join the queue control blocks.
        if (ControlBlockPool* queues = pool(PoolType::kQcb)) {
            // From 4.2 on, the ready-queue array from kvo_rq to kvo_rqx is loaded into the queue
            // pool as well, with the third argument true.
            queues->loadPool(record_.ReadyQueue().value, record_.ReadyQueueEnd().value, true, sink);
        }
    }
    if (v >= release::k5_2_0) {
        // The 5.2 pools come after the classic ones and the ready queue.
        for (PoolType type : types.subspan(kClassicPoolCount))
            loadFromDescriptor(type);
    }
    // Pools that only blocks point to are read too.
    ControlBlockPool* blocks = pool(PoolType::kBcb);
    ControlBlockPool* pools = pool(PoolType::kPcb);
    // Looks through the block pool for owner addresses in fields 5 and 6 of its view. A pair where
    // both are non-zero and the owner is not yet in the PCB pool is appended, as long as that pool
    // is below kMaxRecords. The walk stops at the first record address of 0.
    if (blocks != nullptr && pools != nullptr && blocks->view() != nullptr) {
        const size_t count = blocks->addresses().size();
        for (size_t i = 0; i < count; ++i) {
            if (blocks->recordAddress(i) == 0)
                break;
            const uint32_t owner = blocks->view()->field(5);
            const uint32_t other = blocks->view()->field(6);
            if (owner != 0 && other != 0 && !pools->Contains(owner) &&
                pools->addresses().size() < ControlBlockPool::kMaxRecords) {
                pools->Append(owner, sink);
            }
        }
    }
    // Setting the flag makes later calls return early, before the pools, until the flag is
    // cleared.
    state_.controlBlockTablesLoaded = 1;
    return true;
}

}  // namespace kvo
