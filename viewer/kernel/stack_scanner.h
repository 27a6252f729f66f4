#pragma once
// StackScanner: measures how deep the task, system and LSR stacks of a live
// target have been used, on a worker thread. Kernels built with enhanced
// stack testing fill each stack with a pattern; the worker reads a stack
// upward from the end it grows toward until the first word that lost the
// pattern and writes the high-water marks back into the target.
//
// Threads: the user-interface thread starts and stops the worker and reads
// the results; the worker never touches the kernel model's shared objects.
// Everything it needs is copied when it starts (configuration words, task
// records, a private TCB view and LCB pool), the state word is atomic and
// the results sit behind a mutex. New task marks reach the handle table
// only through ApplyTaskResults, called on the user-interface thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "viewer/kernel/handle_table.h"
#include "viewer/kernel/kernel_facts.h"

namespace kvo {

class ControlBlockPool;
class KernelModel;
class TargetAccess;
class TcbBaseClass;

// One measured stack: an LSR's (kernels 5.2 and later).
struct STK_SCAN_RESULT {
    uint32_t size = 0;
    uint32_t used = 0;
    uint32_t lcbAddress = 0;

    friend bool operator==(const STK_SCAN_RESULT&, const STK_SCAN_RESULT&) = default;
};

struct SystemStackResult {
    uint32_t size = 0;
    uint32_t used = 0;
    bool measured = false;
};

// What the scanner needs from the session; the session implements every
// member. A scanner standing alone (tests) gets one that does nothing.
class StackScanSession {
  public:
    virtual ~StackScanSession() = default;

    // One diagnostics log line ("\r\n" included); called from either thread.
    virtual void Log(const std::string& line) = 0;
    // A message box shown by the worker; called on the worker thread, so a
    // GUI must hand it to its own thread.
    virtual void ShowMessage(const std::string& text) = 0;
    // The "diagnostics" setting (bit value 1: report failed reads).
    virtual uint32_t Diagnostics() = 0;
    // The worker finished: the display should repaint (worker thread).
    virtual void RequestRepaint() = 0;
};

class StackScanner {
  public:
    // Values of the shared state word.
    static constexpr uint32_t kStateIdle = 1;
    static constexpr uint32_t kStateStopRequested = 2;
    static constexpr uint32_t kStateRunning = 3;

    static constexpr uint32_t kPieceBytes = 1000;
    static constexpr uint32_t kReadTimeoutMs = 1000;
    static constexpr uint32_t kStartDelayMs = 200;
    // A stack start word the kernel leaves as this counts as untouched.
    static constexpr uint32_t kStackStartMarker = 0x55555555;
    // No real stack is this large; bounds what a corrupt record can ask for.
    static constexpr uint32_t kMaxScanBytes = 16u << 20;

    StackScanner(KernelModel& model, StackScanSession& session);
    // A scanner with no session around it.
    explicit StackScanner(KernelModel& model);
    ~StackScanner();
    StackScanner(const StackScanner&) = delete;
    StackScanner& operator=(const StackScanner&) = delete;

    // Starts a scan of every stack (user-interface thread). Does nothing but
    // log when stack testing is off or the channel is down. A worker still
    // running is stopped and joined first.
    void StartTheScanStacksThread();
    // Asks the worker to stop before its next read; it does not wait.
    void StopTheScanStacksThread();
    // Waits until the worker has ended (tests, shutdown).
    void Join();

    // The pause between a start and the first request (kStartDelayMs); a
    // stop during it ends the worker without any request.
    void SetStartDelayMs(uint32_t ms) { startDelayMs_ = ms; }

    uint32_t State() const { return state_.load(); }
    // A scan was cut short (or the shown data is not the live capture): the
    // display starts a new one when it next can.
    bool RescanNeeded() const { return rescanNeeded_.load(); }
    void SetRescanNeeded(bool needed) { rescanNeeded_.store(needed); }

    // Results.
    SystemStackResult SystemStack() const;
    // The shown data set is not the live capture: its system stack is unknown.
    void ClearSystemStackSize();
    std::vector<STK_SCAN_RESULT> LsrResults() const;
    // Used and size of the LSR whose control block is at `lsrAddress`. An
    // address of 3 or less is an error shown through the model's notifier.
    std::optional<STK_SCAN_RESULT> GetLsrStackUsage(uint32_t lsrAddress);
    // Empties the LSR results (after each successful target check).
    void ResetStackScanResults();
    // Stores the flags and marks the worker found into the task records of
    // `table` (user-interface thread); returns the number of records changed.
    int ApplyTaskResults(HandleTable& table);

    // Target writes of the worker, also usable on their own.
    bool PutTaskFlags(uint32_t tcbAddress, uint32_t flags);
    bool PutTaskHwm(uint32_t tcbAddress, uint32_t hwm);

  private:
    struct Snapshot;
    struct TaskResult {
        int32_t index = 0;
        uint32_t tcbAddress = 0;
        uint32_t flags = 0;
        uint32_t highWater = 0;
        bool highWaterChanged = false;
    };
    enum class ScanOutcome { kDone, kStopped, kReadFailed };
    struct RangeResult {
        ScanOutcome outcome = ScanOutcome::kDone;
        uint32_t deepest = 0;
    };

    void Worker(std::shared_ptr<Snapshot> snapshot, uint32_t delayMs);
    // False: the thread must end (stopped or a failed read).
    bool ScanSystemStack(Snapshot& s);
    bool ScanTasks(Snapshot& s);
    bool ScanLsrStacks(Snapshot& s);
    RangeResult ScanRange(const Snapshot& s,
                          uint32_t start,
                          uint64_t words,
                          uint32_t markerAddress);
    void ReadFailed(const char* text);
    bool StopRequested() const { return state_.load() == kStateStopRequested; }
    void Log(const std::string& line) const;
    void LogHex(const char* label, uint32_t value) const;
    bool PutTaskFlagsWith(const Snapshot& s, uint32_t tcbAddress, uint32_t flags);
    bool PutTaskHwmWith(TcbBaseClass& view, uint32_t tcbAddress, uint32_t hwm);

    KernelModel& model_;
    TargetAccess& access_;
    StackScanSession& session_;
    std::atomic<uint32_t> state_{kStateIdle};
    std::atomic<bool> rescanNeeded_{false};
    uint32_t startDelayMs_ = kStartDelayMs;
    std::thread worker_;
    // Lets a stop cut the start delay short.
    std::mutex wakeMutex_;
    std::condition_variable wake_;

    mutable std::mutex resultsMutex_;
    SystemStackResult system_;
    std::vector<STK_SCAN_RESULT> lsrResults_;
    std::vector<TaskResult> taskResults_;
};

}  // namespace kvo
