/*
 * Supplies Stack Usage figures from the kernel model and, when present, the stack scanner: task
 * figures from task records through the TCB view, LSR and system figures from the scanner.
 * BeginStackPaint, called before each paint, takes scanner results into the handle table and
 * manages the rescan flag. A paint that meets an LSR handle of 3 or less sets badLsrSeen_, which
 * TakeLsrNotice turns into at most one message per data set.
 */
#include "viewer/timeline/usage_stack_source.h"

#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/kernel/stack_scanner.h"

namespace kvo {
namespace {

// LSRs have stacks of their own from kernel 5.2 on.
constexpr KernelRelease kFirstKernelWithLsrStacks = release::k5_2_0;
// Handles 0 to 3 are not control blocks.
constexpr uint32_t kLastPseudoHandle = 3;

}  // namespace

void SessionStackFigures::BeginStackPaint(bool showsActiveCapture) {
    // Without a scanner nothing is applied or scanned.
    if (scanner_ == nullptr)
        return;
    scanner_->ApplyTaskResults(model_.handleTable());
    if (!showsActiveCapture) {
        scanner_->ClearSystemStackSize();
        scanner_->SetRescanNeeded(true);
        return;
    }
    // The flag is cleared before the thread starts, so repaints while it runs start no second
    // scan.
    if (scanner_->RescanNeeded()) {
        scanner_->SetRescanNeeded(false);
        scanner_->StartTheScanStacksThread();
    }
}

std::optional<TaskStackFigures> SessionStackFigures::TaskFigures(uint32_t handle) {
    HandleTable& table = model_.handleTable();
    const int32_t index = table.TaskIndexOfTcb(handle);
    // Indexes below 1 or past the end of the records give no figures.
    if (index < 1 || static_cast<size_t>(index) >= table.taskRecords().size())
        return std::nullopt;
    const TaskRecord& record = table.taskRecords()[static_cast<size_t>(index)];
    TaskStackFigures figures;
    figures.stack.used = record.highWater();
    figures.stack.size = record.stackSize();
    figures.savedStackPointer = record.Word(TaskRecord::kWord44);
    figures.stackTop = record.stackTop();
    if (TcbBaseClass* view = model_.tcbView()) {
        view->setTypeAndFlags(record.flags(), record.Byte(TaskRecord::kStoredType));
        // A mark the scanner verified is trustworthy.
        figures.stack.reliable = view->scanWhenCurrent() != 0;
        int32_t width = 0;
        const uint32_t bound = view->boundStack(&width);
        // sharedStack is set when boundStack reports a nonzero width with a zero result.
        figures.sharedStack = width != 0 && bound == 0;
    }
    return figures;
}

std::optional<StackFigures> SessionStackFigures::LsrFigures(uint32_t handle) {
    // Kernels before the first release with LSR stacks, or a missing scanner, give no LSR figures.
    if (scanner_ == nullptr || model_.release() < kFirstKernelWithLsrStacks)
        return std::nullopt;
    if (handle <= kLastPseudoHandle) {
        badLsrSeen_ = true;
        return std::nullopt;
    }
    const std::optional<STK_SCAN_RESULT> result = scanner_->GetLsrStackUsage(handle);
    if (!result)
        return std::nullopt;
    return StackFigures{result->used, result->size, true};
}

std::optional<std::string> SessionStackFigures::TakeLsrNotice(const std::string& dataSet) {
    const bool seen = badLsrSeen_;
    badLsrSeen_ = false;
    // The flag is cleared on every call, so a bad handle met again in a data set already noticed
    // is dropped.
    if (!seen || noticedFor_ == dataSet)
        return std::nullopt;
    noticedFor_ = dataSet;
    return "TracelensError: GetLsrStackUsage() lsrId=0";
}

StackFigures SessionStackFigures::SystemStackFigures() {
    if (scanner_ == nullptr)
        return {};
    const SystemStackResult system = scanner_->SystemStack();
    return StackFigures{system.used, system.size, system.measured};
}

}  // namespace kvo
