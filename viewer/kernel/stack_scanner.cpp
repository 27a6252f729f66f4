/*
 * Measures stack use on the target by reading each stack range and finding the deepest word that
 * no longer holds the fill pattern. StartTheScanStacksThread copies everything the scan needs into
 * a Snapshot on the calling thread and starts one worker. The worker scans the system stack, then
 * the task stacks, then (on 5.2 and later) the LSR stacks, and it ends at a stop request or a
 * failed read. state_ and wake_ coordinate stopping, and results go to fields guarded by
 * resultsMutex_. The worker also writes measured high-water marks and flags back to the target.
 */
#include "viewer/kernel/stack_scanner.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <span>
#include <utility>

#include "viewer/kernel/cb_pool.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/kernel/target_access.h"
#include "viewer/kernel/tcb_view.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

constexpr uint32_t kLcbType = 18;
constexpr int kLcbStackStartSlot = 13;
constexpr int kLcbStackEndSlot = 14;
constexpr char kNullTaskPrefix[] = "kvo_nulltask";
constexpr size_t kNullTaskPrefixLength = 12;

// Case-insensitive prefix test, so "KVO_NULLTASK3" matches. Names shorter than the prefix never
// match.
bool IsNullTask(const std::string& name) {
    if (name.size() < kNullTaskPrefixLength)
        return false;
    for (size_t i = 0; i < kNullTaskPrefixLength; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[i])) != kNullTaskPrefix[i])
            return false;
    }
    return true;
}

// Where the task flags lie in the TCB of a release, as the TCB views read
// them: writing them back anywhere else would overwrite a neighbouring field.
struct FlagField {
    uint32_t offset;
    uint32_t width;
};

// Picks offset and width by release band: below 4.1, 1 byte at 9; up to 4.2, 4 bytes at 16; up to
// 4.4.1, 4 bytes at 20; up to 5.2, 2 bytes at 20; from 5.2, 4 bytes at 20. Example: 4.4.1 gives
// {20, 2}.
FlagField FlagFieldFor(KernelRelease version) {
    if (version < release::k4_1_0)
        return {9, 1};
    if (version < release::k4_2_0)
        return {16, 4};
    if (version < release::k4_4_1)
        return {20, 4};
    if (version < release::k5_2_0)
        return {20, 2};
    return {20, 4};
}

uint32_t VerifiedBit(KernelRelease version) {
    // Gives the bit the scan ORs into a measured task's flags; its position changes at 5.2.
    return version >= release::k5_2_0 ? 0x400u : 0x2u;
}

}  // namespace

// Everything the worker reads, copied on the user-interface thread.
struct StackScanner::Snapshot {
    KernelRelease version;
    KernelFacts facts;  // the views below point at this copy
    uint32_t stackTest = 0;
    uint32_t pattern = 0;
    uint32_t pad = 0;
    uint32_t systemTop = 0;
    uint32_t systemEnd = 0;
    uint32_t systemHwmAddress = 0;
    uint32_t systemHwmValidAddress = 0;
    uint32_t lcbFirst = 0;
    uint32_t lcbLast = 0;
    bool scanLsrs = false;
    int32_t currentIndex = -1;
    std::vector<TaskRecord> tasks;  // index 0 unused, as in the handle table
    std::unique_ptr<TcbBaseClass> view;
    std::unique_ptr<ControlBlockPool> lcbPool;
};

namespace {

// The session of a scanner standing alone: no log, no messages, nothing to repaint.
class StandAloneScanSession final : public StackScanSession {
  public:
    void Log(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
    uint32_t Diagnostics() override { return 0; }
    void RequestRepaint() override {}
};

StackScanSession& StandAloneScan() {
    static StandAloneScanSession session;  // holds no state
    return session;
}

}  // namespace

StackScanner::StackScanner(KernelModel& model, StackScanSession& session)
    : model_(model), access_(model.access()), session_(session) {}

StackScanner::StackScanner(KernelModel& model) : StackScanner(model, StandAloneScan()) {}

StackScanner::~StackScanner() {
    // Requests a stop and wakes a worker still waiting out its start delay before joining. A
    // worker that is mid-scan ends before its next read.
    state_.store(kStateStopRequested);
    wake_.notify_all();
    Join();
}

void StackScanner::Log(const std::string& line) const {
    session_.Log(line);
}

void StackScanner::LogHex(const char* label, uint32_t value) const {
    Log(StrFormat("%s%x%s", label, value, "\r\n"));
}

void StackScanner::Join() {
    if (worker_.joinable())
        worker_.join();
}

void StackScanner::StartTheScanStacksThread() {
    Log("StartTheScanStacksThread()\r\n");
    const KernelConfigRecord& record = model_.record();
    if (record.StackTest() == 0) {
        Log("kvo.cf.stk_enh_test is FALSE, stop scan\r\n");
        return;
    }
    TargetPort* port = access_.Port();
    if (port == nullptr || !port->IsUp()) {
        Log("IsProcessCommWorking() is FALSE, stop scan\r\n");
        return;
    }
    // One worker at a time: a previous one ends at its next read.
    if (worker_.joinable()) {
        state_.store(kStateStopRequested);
        wake_.notify_all();
        worker_.join();
    }

    // The snapshot is shared with the worker lambda, so it outlives this call. The worker thus
    // reads a copy instead of the model, which may change meanwhile.
    auto s = std::make_shared<Snapshot>();
    s->version = model_.release();
    s->facts = model_.facts();
    s->stackTest = record.StackTest();
    s->pattern = record.StackFillPattern();
    s->pad = record.StackPadSize();
    s->systemTop = record.SymbolAddress(KernelConfigRecord::kSystemStackTop);
    s->systemEnd = record.SymbolAddress(KernelConfigRecord::kSystemStackEnd);
    s->systemHwmAddress = record.SystemStackHighWater().address;
    s->systemHwmValidAddress = record.SystemStackHighWaterValue().address;
    const HandleTable& table = model_.handleTable();
    // Takes at most taskRecordCount records after the unused slot 0, bounded by the vector's size.
    // Example: a count of 5 with 10 records copies indices 0 to 5; with 4 records, the count
    // becomes 3.
    const int32_t count = std::min<int32_t>(table.taskRecordCount(),
                                            static_cast<int32_t>(table.taskRecords().size()) - 1);
    if (count > 0)
        s->tasks.assign(table.taskRecords().begin(), table.taskRecords().begin() + count + 1);
    s->currentIndex = table.currentTaskIndex();
    // The views keep a copy of one control block: the worker gets its own.
    s->view = MakeTcbView(s->version.code(), access_, s->facts, model_.notifier());
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        // LSR stacks are scanned only on 5.2 and later, and only while no LSR results are held;
        // ResetStackScanResults clears them so a new LSR scan can run. Task results are cleared
        // for each new scan.
        s->scanLsrs = s->version >= release::k5_2_0 && lsrResults_.empty();
        taskResults_.clear();
    }
    if (s->scanLsrs) {
        const PoolDescriptor lcbs = record.LcbPool();
        s->lcbFirst = lcbs.first.value;
        s->lcbLast = lcbs.last.value;
        s->lcbPool = std::make_unique<ControlBlockPool>(static_cast<uint8_t>(kLcbType), access_,
                                                        s->facts, model_.notifier());
    }

    state_.store(kStateRunning);
    worker_ = std::thread([this, s, delay = startDelayMs_] { Worker(s, delay); });
}

void StackScanner::StopTheScanStacksThread() {
    // A stop during a run marks that a rescan is needed. The worker reaches idle only by finishing
    // or by a failed read, so a stopped worker leaves the state at stop requested.
    if (state_.load() == kStateRunning) {
        Log("StopTheScanStacksThread(), ScanStacksThread() is being aborted before it "
            "finished\r\n");
        rescanNeeded_.store(true);
    }
    Log("StopTheScanStacksThread() finished\r\n");
    state_.store(kStateStopRequested);
    wake_.notify_all();
}

void StackScanner::Worker(std::shared_ptr<Snapshot> snapshot, uint32_t delayMs) {
    Snapshot& s = *snapshot;
    // The delay lets a display that starts and at once stops again (mode
    // flicking) cancel the scan before any request is made.
    {
        std::unique_lock<std::mutex> lock(wakeMutex_);
        // Because of the predicate, wait_for returns early once a stop is requested and re-checks
        // after a spurious wake-up.
        wake_.wait_for(lock, std::chrono::milliseconds(delayMs),
                       [this] { return StopRequested(); });
    }
    if (StopRequested())
        return;
    if (s.stackTest == 0) {
        state_.store(kStateIdle);
        return;
    }
    // The scans run in this order. The first false (a stop or a failed read) ends the worker
    // without a repaint.
    if (!ScanSystemStack(s) || !ScanTasks(s) || !ScanLsrStacks(s))
        return;
    session_.RequestRepaint();
    // A stop asked for after the last read leaves its request in place.
    uint32_t running = kStateRunning;
    state_.compare_exchange_strong(running, kStateIdle);
}

StackScanner::RangeResult StackScanner::ScanRange(const Snapshot& s,
                                                  uint32_t start,
                                                  uint64_t words,
                                                  uint32_t markerAddress) {
    RangeResult result;
    // Caps the length twice: at kMaxScanBytes, and so that start + words*4 stays at or below 2^32.
    // Example: start 0xFFFFFFF0 allows at most 4 words.
    words = std::min<uint64_t>(words, kMaxScanBytes / 4);
    // The range must not run past the top of the address space.
    words = std::min<uint64_t>(words, (uint64_t{0x100000000} - start) / 4);
    if (words == 0) {
        result.deepest = start;
        return result;
    }
    std::array<uint8_t, kPieceBytes> buffer{};
    uint64_t done = 0;
    while (done < words) {
        if (StopRequested()) {
            result.outcome = ScanOutcome::kStopped;
            return result;
        }
        const uint64_t pieceWords = std::min<uint64_t>(words - done, kPieceBytes / 4);
        const uint32_t address = static_cast<uint32_t>(start + done * 4);
        // Reads in pieces of at most kPieceBytes, so a stop request is noticed between reads.
        std::span<uint8_t> piece(buffer.data(), static_cast<size_t>(pieceWords * 4));
        if (!access_.readMemoryChecked(piece, address)) {
            result.outcome = ScanOutcome::kReadFailed;
            return result;
        }
        for (uint64_t i = 0; i < pieceWords; ++i) {
            const uint32_t at = static_cast<uint32_t>(address + i * 4);
            const uint32_t word = LoadLe32(buffer.data() + i * 4);
            // Scanning upward from the low address, the first word that is neither the fill
            // pattern nor the marker at markerAddress is the deepest used word.
            if (word == s.pattern)
                continue;
            // The marker is skipped only at the exact address given. A markerAddress of 0 disables
            // this, as for the system and LSR stacks.
            if (word == kStackStartMarker && markerAddress != 0 && at == markerAddress)
                continue;
            result.deepest = at;
            return result;
        }
        done += pieceWords;
    }
    // Untouched throughout: the last word read is as deep as anything got.
    result.deepest = static_cast<uint32_t>(start + (words - 1) * 4);
    return result;
}

void StackScanner::ReadFailed(const char* text) {
    if ((session_.Diagnostics() & 1) != 0)
        session_.ShowMessage(text);
    // The thread ends; the state must not claim it still runs.
    uint32_t running = kStateRunning;
    state_.compare_exchange_strong(running, kStateIdle);
}

bool StackScanner::ScanSystemStack(Snapshot& s) {
    // The bounds count as usable only when both are non-zero and top lies below end.
    const bool bounded = s.systemTop != 0 && s.systemEnd != 0 && s.systemTop < s.systemEnd;
    if (s.version < release::k4_0_1 && !bounded)
        return true;
    // A newer kernel without usable bounds has nothing to read either.
    if (!bounded)
        return true;
    const RangeResult r = ScanRange(s, s.systemTop, (s.systemEnd - s.systemTop) / 4, 0);
    if (r.outcome == ScanOutcome::kStopped)
        return false;
    if (r.outcome == ScanOutcome::kReadFailed) {
        ReadFailed("ScanSystem_Stack Kc_getval() timeout");
        return false;
    }
    // Used bytes run from the deepest touched word to the end. Example: top 0x1000, end 0x2000 and
    // deepest 0x1800 give a size of 0x1000 and use of 0x800.
    const uint32_t used = s.systemEnd - r.deepest;
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        system_.size = s.systemEnd - s.systemTop;
        system_.used = used;
        system_.measured = true;
    }
    // Only on 5.2 and later are the measured use and a valid flag written back to the target; the
    // results of these writes are not checked.
    if (s.version >= release::k5_2_0) {
        access_.writeWord(s.systemHwmAddress, used, 4);
        access_.writeWord(s.systemHwmValidAddress, 1, 4);
        LogHex("PutSystemHwm() hwmAddr =", s.systemHwmAddress);
    }
    return true;
}

bool StackScanner::ScanTasks(Snapshot& s) {
    if (!s.view)
        return true;
    for (size_t index = 1; index < s.tasks.size(); ++index) {
        TaskRecord& task = s.tasks[index];
        if (IsNullTask(task.Name()))
            continue;
        // A task counts as current if it sits at the table's current index or its state says so.
        const bool current = static_cast<int32_t>(index) == s.currentIndex ||
                             task.state() == TaskRecord::kStateCurrent;
        // The view must take this task's flags and type before scanWhenCurrent is asked. Tasks it
        // marks as scan-when-current are skipped unless they are current.
        s.view->setTypeAndFlags(task.flags(), task.Byte(TaskRecord::kStoredType));
        if (s.view->scanWhenCurrent() != 0 && !current)
            continue;
        const uint32_t start = task.stackStart();
        const uint32_t top = task.stackTop();
        if (start == 0 || top == 0)
            continue;
        // The range starts pad bytes below stackStart (clamped at 0) and covers pad + size + 4
        // bytes in whole words. Example: pad 16, size 0x100 and start 0x2000 scan 69 words from
        // 0x1FF0.
        const uint64_t words = (uint64_t{s.pad} + task.stackSize() + 4) / 4;
        const uint32_t from = start >= s.pad ? start - s.pad : 0;
        const RangeResult r = ScanRange(s, from, words, start);
        if (r.outcome == ScanOutcome::kStopped)
            return false;
        if (r.outcome == ScanOutcome::kReadFailed) {
            ReadFailed("ScanStacksThread Kc_getval() timeout");
            return false;
        }
        TaskResult result;
        result.index = static_cast<int32_t>(index);
        result.tcbAddress = task.tcbAddress();
        result.flags = task.flags() | VerifiedBit(s.version);
        // The flags with the bit set go into the snapshot's record and into the result. The
        // target's TCB is written only for a task that is not current.
        task.SetWord(TaskRecord::kFlags, result.flags);
        if (!current)
            PutTaskFlagsWith(s, task.tcbAddress(), result.flags);
        // A deepest point above the top (a damaged record) means nothing used.
        const uint32_t mark = r.deepest < top ? top - r.deepest : 0;
        result.highWater = task.highWater();
        // The high-water mark only grows: the target and the record change only when the new mark
        // exceeds the stored one. Example: top 0x3000 and deepest 0x2C00 give 0x400.
        if (mark > task.highWater()) {
            PutTaskHwmWith(*s.view, task.tcbAddress(), mark);
            task.SetWord(TaskRecord::kHighWater, mark);
            result.highWater = mark;
            result.highWaterChanged = true;
        }
        // Each task's result is published as soon as it is measured, so a stopped scan keeps the
        // results of the tasks already done.
        std::lock_guard<std::mutex> lock(resultsMutex_);
        taskResults_.push_back(result);
    }
    return true;
}

bool StackScanner::ScanLsrStacks(Snapshot& s) {
    if (!s.scanLsrs || !s.lcbPool || s.lcbPool->view() == nullptr || s.lcbFirst == 0)
        return true;
    if (StopRequested())
        return false;
    // Loads the LCB pool between the snapshot's first and last addresses. Each record's stack
    // bounds then come from slots 13 and 14 through the pool's view.
    s.lcbPool->loadPool(s.lcbFirst, s.lcbLast, false, {});
    std::vector<STK_SCAN_RESULT> found;
    for (size_t i = 0; i < s.lcbPool->addresses().size(); ++i) {
        const uint32_t address = s.lcbPool->recordAddress(i);
        CbBaseClass* view = s.lcbPool->view();
        if (view->normalisedType() != kLcbType)
            continue;
        const uint32_t start = view->field(kLcbStackStartSlot);
        const uint32_t end = view->field(kLcbStackEndSlot);
        // An LCB with missing or inverted bounds still gets a result, with size and use 0.
        if (start == 0 || end == 0 || end <= start) {
            found.push_back({0, 0, address});
            continue;
        }
        const RangeResult r = ScanRange(s, start, (end - start) / 4, 0);
        if (r.outcome == ScanOutcome::kStopped)
            return false;
        if (r.outcome == ScanOutcome::kReadFailed) {
            ReadFailed("ScanLsrStacks Kc_getval() timeout");
            return false;
        }
        // Records the size end - start and the use end - deepest together with the LCB address,
        // for LsrResults and GetLsrStackUsage.
        found.push_back({end - start, end - r.deepest, address});
    }
    std::lock_guard<std::mutex> lock(resultsMutex_);
    // The found results are kept only if none arrived meanwhile, so the first complete LSR scan
    // stands until ResetStackScanResults.
    if (lsrResults_.empty())
        lsrResults_ = std::move(found);
    return true;
}

bool StackScanner::PutTaskFlagsWith(const Snapshot& s, uint32_t tcbAddress, uint32_t flags) {
    const FlagField f = FlagFieldFor(s.version);
    LogHex("PutTaskFlags() taskHandleAddr =", tcbAddress);
    LogHex("PutTaskFlags() flags =", flags);
    // Writes at the release's flag offset and width, so only the flag field of the TCB changes.
    return access_.writeWord(tcbAddress + f.offset, flags, f.width);
}

bool StackScanner::PutTaskHwmWith(TcbBaseClass& view, uint32_t tcbAddress, uint32_t hwm) {
    int32_t width = 0;
    const uint32_t offset = view.highWaterPosition(&width);
    LogHex("PutTaskHwm() taskHandleAddr =", tcbAddress);
    LogHex("PutTaskHwm() hwmAddr =", tcbAddress + offset);
    LogHex("PutTaskHwm() hwm =", hwm);
    // The width the view reports must be 1 to 4 bytes; otherwise nothing is written and false is
    // returned.
    if (width <= 0 || width > 4)
        return false;
    return access_.writeWord(tcbAddress + offset, hwm, static_cast<uint32_t>(width));
}

bool StackScanner::PutTaskFlags(uint32_t tcbAddress, uint32_t flags) {
    Snapshot s;
    s.version = model_.release();
    return PutTaskFlagsWith(s, tcbAddress, flags);
}

bool StackScanner::PutTaskHwm(uint32_t tcbAddress, uint32_t hwm) {
    TcbBaseClass* view = model_.tcbView();
    return view != nullptr && PutTaskHwmWith(*view, tcbAddress, hwm);
}

SystemStackResult StackScanner::SystemStack() const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return system_;
}

void StackScanner::ClearSystemStackSize() {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    system_.size = 0;
}

std::vector<STK_SCAN_RESULT> StackScanner::LsrResults() const {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    return lsrResults_;
}

std::optional<STK_SCAN_RESULT> StackScanner::GetLsrStackUsage(uint32_t lsrAddress) {
    if (model_.release() < release::k5_2_0)
        return std::nullopt;
    // Addresses 0 to 3 are refused with a message instead of being searched.
    if (lsrAddress <= 3) {
        model_.notifier().Show("TracelensError: GetLsrStackUsage() lsrId=0");
        return std::nullopt;
    }
    std::lock_guard<std::mutex> lock(resultsMutex_);
    for (const STK_SCAN_RESULT& r : lsrResults_) {
        if (r.lcbAddress == lsrAddress)
            return r;
    }
    return std::nullopt;
}

void StackScanner::ResetStackScanResults() {
    std::lock_guard<std::mutex> lock(resultsMutex_);
    lsrResults_.clear();
}

int StackScanner::ApplyTaskResults(HandleTable& table) {
    // Swapping under the lock empties taskResults_, so each result is applied once, and the table
    // is then updated without holding the lock.
    std::vector<TaskResult> results;
    {
        std::lock_guard<std::mutex> lock(resultsMutex_);
        results.swap(taskResults_);
    }
    int changed = 0;
    std::vector<TaskRecord>& records = table.mutableTaskRecords();
    for (const TaskResult& r : results) {
        // Results whose index lies outside the current table are dropped.
        if (r.index < 1 || static_cast<size_t>(r.index) >= records.size())
            continue;
        TaskRecord& record = records[static_cast<size_t>(r.index)];
        // The table was reloaded meanwhile: the result is for another task.
        if (record.tcbAddress() != r.tcbAddress)
            continue;
        record.SetWord(TaskRecord::kFlags, r.flags);
        // The flags are taken in any case; the high-water mark only when the scan raised it and it
        // still exceeds the table's value.
        if (r.highWaterChanged && r.highWater > record.highWater())
            record.SetWord(TaskRecord::kHighWater, r.highWater);
        ++changed;
    }
    return changed;
}

}  // namespace kvo
