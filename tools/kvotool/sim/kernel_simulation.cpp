/*
 * Runs a discrete-event model of a kvo kernel against a TargetModel and streams each event it
 * produces to a RecordWriter until writer_.Done() turns true. Time is kept in fine counts in now_.
 * Every stretch of work goes through Spend, which also charges it to the current owner's column in
 * a ring of one-second profile frames. Run alternates between servicing the earliest due ISR
 * (which may queue LSRs, then drains them and reschedules) and letting the current task take one
 * step of service calls, signals or blocking. Task states, semaphore counts, the LSR queue, the
 * error buffer and the print ring are shared state that these steps update, and Run folds them
 * into a RunSummary at the end.
 */
#include "tools/kvotool/sim/kernel_simulation.h"

#include <algorithm>

#include "viewer/capture/service_table.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"

namespace kvo::sim {

namespace {

// Timeout encodings written as SSR parameters. kTmoMsec is OR-ed onto a millisecond count, and
// Block masks it off again to compute a wake time.
constexpr uint32_t kTmoInfinite = 0xFFFFFFFF;
constexpr uint32_t kTmoMsec = 0x80000000;  // a timeout in milliseconds, not ticks
constexpr uint32_t kErrorSourceKernel = 1;
constexpr uint32_t kErrorSourceIsr = 2;
// Kernel error numbers in Call are drawn from 1 to kKernelErrors.
constexpr uint32_t kKernelErrors = 30;  // error numbers every release names
constexpr uint32_t kLsrQueueOverflow = 23;

// Each format takes the task name and then up to two unsigned numbers. UserPrint always passes
// three arguments, and formats with fewer conversions ignore the rest.
const char* const kPrintFormats[] = {
    "%s: speed=%u rpm",
    "%s: frame id=0x%03x dropped",
    "%s: buffer level %u%%",
    "%s: retry %u of 5",
    "%s: temperature %u.%u C",
    "%s: link up after %u ms",
    "%s: checksum mismatch at %u",
    "%s: mode -> %u",
};

}  // namespace

// Example: clock mode 3 at tick rate 1000 runs model time at 1000000 counts per second, while
// modes 1 and 2 use the timer frequency itself.
uint64_t KernelSimulation::FineHz(const GenOptions& options) {
    // Coarse stamps still need fine model time: a thousand steps per tick.
    return options.clockMode == 3 ? uint64_t{options.tickRate} * 1000
                                  : uint64_t{options.EffectiveFrequency()};
}

// countsPerTick_ is clamped to at least 1 because later code divides by it; at 1 MHz with tick
// rate 1000 it is 1000.
KernelSimulation::KernelSimulation(const TargetModel& model, RecordWriter& writer)
    : model_(model),
      options_(model.options()),
      writer_(writer),
      rng_(model.options().seed),
      ring_(model.options().printRingSize, model.options().bigEndianTarget),
      fineHz_(FineHz(model.options())),
      countsPerTick_(std::max<uint64_t>(1, FineHz(model.options()) / model.options().tickRate)) {
    recordCost_ = Us(1);
    const uint32_t period = options_.EffectiveTimerPeriod();
    // Long idle stretches must stay below the timer's period to unwrap.
    maxIdleGap_ = Us(1500000);
    if (options_.clockMode != 3 && period != GenOptions::kNoWrap)
        maxIdleGap_ = std::min<uint64_t>(maxIdleGap_, (period - 1) / 2);

    tasks_.resize(model.Tasks().size());
    for (TaskState& t : tasks_)
        t.burst = NewBurst();
    isrs_.resize(model.Isrs().size());
    for (std::size_t k = 0; k < isrs_.size(); ++k)
        isrs_[k].next = k == 0 ? countsPerTick_ : Us(rng_.Between(50, model.Isrs()[k].periodUs));
    // One count per semaphore, holding signals that found no waiting task.
    semCount_.assign(model.Objects(Family::kSemaphore).size(), 0);

    profiling_ = options_.profileFrames != 0 && !model.OldFormat();
    if (profiling_) {
        // A frame spans tickRate ticks, one second of counts. One slot more than the kernel keeps
        // lets the frame being filled sit beside the profileFrames completed frames that Run reads
        // out.
        frameCounts_ = countsPerTick_ * options_.tickRate;  // one-second frames
        frameSlots_ = options_.profileFrames + 1;
        // Column layout: 0 gets a tick count in Run, 1 is ISRs, 2 is LSRs, 3 onward holds one
        // column per task, and Charge puts any other owner in the last column, tasks+4.
        columns_ = static_cast<uint32_t>(model.Tasks().size()) + 5;
        frames_.assign(std::size_t{frameSlots_} * columns_, 0);
    }
}

// Converts microseconds to counts, never less than 1, so every step advances time. At 32768 Hz,
// Us(20) computes 0 and is raised to 1.
uint64_t KernelSimulation::Us(uint64_t us) const {
    return std::max<uint64_t>(1, us * fineHz_ / 1000000);
}

// Charging before advancing keeps each frame's columns summing to the time that passed in it.
void KernelSimulation::Spend(uint64_t counts) {
    if (profiling_)
        Charge(owner_, now_, now_ + counts);
    now_ += counts;
}

// Splits [from, to) at frame boundaries and adds each piece to the owner's column in that frame's
// slot. Example: with frames of 1000 counts, from 1900 to 2300 adds 100 to frame 1 and 300 to
// frame 2.
void KernelSimulation::Charge(int owner, uint64_t from, uint64_t to) {
    const uint32_t tasks = static_cast<uint32_t>(tasks_.size());
    const uint32_t column = owner >= 0           ? 3 + static_cast<uint32_t>(owner)
                            : owner == kOwnerIsr ? 1
                            : owner == kOwnerLsr ? 2
                                                 : tasks + 4;
    while (from < to) {
        const uint64_t frame = from / frameCounts_;
        // frameFilled_ is the highest frame whose slot has been cleared. A jump over many frames,
        // as in a long idle gap, clears only the last frameSlots_ of them, because each slot is
        // reused modulo frameSlots_.
        if (frame > frameFilled_) {
            // Entering new frames: clear their slots (at most a ring's worth).
            const uint64_t first =
                std::max(frameFilled_ + 1, frame >= frameSlots_ ? frame - frameSlots_ + 1 : 0);
            for (uint64_t f = first; f <= frame; ++f)
                std::fill_n(
                    frames_.begin() + static_cast<std::ptrdiff_t>((f % frameSlots_) * columns_),
                    columns_, 0);
            frameFilled_ = frame;
        }
        const uint64_t end = std::min(to, (frame + 1) * frameCounts_);
        frames_[(frame % frameSlots_) * columns_ + column] += end - from;
        from = end;
    }
}

// Ties go to the lowest index, so the tick ISR wins when it is due at the same count as a device
// ISR.
std::size_t KernelSimulation::DueIsr() const {
    std::size_t best = 0;
    for (std::size_t k = 1; k < isrs_.size(); ++k) {
        if (isrs_[k].next < isrs_[best].next)
            best = k;
    }
    return best;
}

// Without a sleep, the idle stretch simply spends counts up to the requested time under the
// current owner.
void KernelSimulation::Idle(uint64_t until) {
    if (options_.idleGaps && rng_.Chance(40)) {
        // The target sleeps: no interrupt, not even the tick, for a while.
        const uint64_t gap = std::min<uint64_t>(Us(rng_.Between(150000, 1500000)), maxIdleGap_);
        // Every ISR's next firing is pushed past the gap, device ISRs by a further 10 to 900 µs;
        // the earliest of them then ends the sleep.
        for (std::size_t k = 0; k < isrs_.size(); ++k) {
            const uint64_t resume = now_ + gap + (k == 0 ? 0 : Us(rng_.Between(10, 900)));
            isrs_[k].next = std::max(isrs_[k].next, resume);
        }
        // Rounds up to the next tick boundary strictly after the current value: a tick due at 5000
        // with 1000 counts per tick moves to 6000.
        isrs_[0].next = (isrs_[0].next / countsPerTick_ + 1) * countsPerTick_;
        until = isrs_[DueIsr()].next;
    }
    if (until > now_)
        Spend(until - now_);
}

// The tick stays on tick boundaries. A device ISR gets a jittered interval: a 1000 µs period gives
// 500 to 1500 µs.
void KernelSimulation::ScheduleNext(std::size_t k) {
    if (k == 0) {
        isrs_[0].next = (now_ / countsPerTick_ + 1) * countsPerTick_;
        return;
    }
    const uint32_t period = model_.Isrs()[k].periodUs;
    isrs_[k].next = now_ + Us(rng_.Between(period / 2, period + period / 2));
}

// owner_ is saved and restored so time inside is charged to ISRs, and after nesting the charge
// returns to the interrupted owner. Rescheduling at entry means this ISR is no longer due when it
// returns.
void KernelSimulation::RunIsr(std::size_t k, uint32_t depth) {
    const SimIsr& isr = model_.Isrs()[k];
    const int saved = owner_;
    owner_ = kOwnerIsr;
    writer_.IsrEnter(now_, Handle(current_), isr.object.handle);
    Logged();
    ScheduleNext(k);
    Spend(Us(rng_.Between(2, 12)));
    // A more urgent interrupt that arrives now nests into this one.
    if (depth < 3) {
        for (std::size_t m = 0; m < isrs_.size(); ++m) {
            if (m != k && isrs_[m].next <= now_ + Us(4) &&
                model_.Isrs()[m].priority > isr.priority) {
                RunIsr(m, depth + 1);
                break;
            }
        }
    }
    // The tick ISR invokes LSR 0, the tick LSR, only once some wake or restart time has come; its
    // parameter is the tick number.
    if (k == 0) {
        if (nextWake_ <= now_)
            Invoke(0, isr.object.handle, static_cast<uint32_t>(now_ / countsPerTick_));
    } else if (isr.lsr >= 0 && rng_.Chance(700)) {
        Invoke(static_cast<uint32_t>(isr.lsr), isr.object.handle, rng_.Below(0x10000));
    }
    Spend(Us(rng_.Between(1, 4)));
    writer_.IsrExit(now_, isr.object.handle);
    Logged();
    owner_ = saved;
}

// The invoke record is written even when the LSR is already queued or the queue is full. A full
// queue raises kLsrQueueOverflow with source kErrorSourceIsr and drops the request.
void KernelSimulation::Invoke(uint32_t lsr, uint32_t subject, uint32_t param) {
    writer_.LsrInvoke(now_, Handle(current_), subject, model_.Lsrs()[lsr].handle, param);
    Logged();
    for (uint32_t i = 0; i < lsrQueued_; ++i) {
        if (lsrQueue_[i] == lsr)
            return;  // already pending: one run serves both
    }
    if (lsrQueued_ == TargetModel::kLsrQueueSize) {
        RaiseError(lsr, kLsrQueueOverflow, kErrorSourceIsr, false);
        return;
    }
    lsrQueue_[lsrQueued_++] = lsr;
    lsrQueuePeak_ = std::max(lsrQueuePeak_, lsrQueued_);
}

// Runs queued LSRs first-in first-out by shifting the array down. After each one, an ISR that has
// come due is serviced, and any LSRs it queues are drained by the same loop. It stops early when
// the writer is done, leaving entries queued.
void KernelSimulation::RunLsrs() {
    while (lsrQueued_ > 0 && !writer_.Done()) {
        const uint32_t lsr = lsrQueue_[0];
        std::copy(lsrQueue_ + 1, lsrQueue_ + lsrQueued_, lsrQueue_);
        --lsrQueued_;
        RunLsr(lsr);
        const std::size_t k = DueIsr();
        if (isrs_[k].next <= now_)
            RunIsr(k, 0);
    }
}

void KernelSimulation::RunLsr(uint32_t lsr) {
    const SimObject& object = model_.Lsrs()[lsr];
    const int saved = owner_;
    owner_ = kOwnerLsr;
    writer_.LsrEnter(now_, Handle(current_), object.handle);
    Logged();
    Spend(Us(rng_.Between(3, 20)));
    // Old-format captures log the LSR's own handle as the caller; newer ones use the interrupted
    // task's handle.
    const uint32_t caller = model_.OldFormat() ? object.handle : Handle(current_);
    if (lsr == 0) {
        TickLsr();
    } else {
        // LSR n (from 1) signals semaphore n-1, so the first options_.lsrs semaphores are the
        // device LSRs' own; TaskStep's worker range starts after them.
        const uint32_t sem = lsr - 1;
        Call(model_.SemSignal(), caller, true, model_.Objects(Family::kSemaphore)[sem].handle,
             false, false);
        Signal(sem);
        if (rng_.Chance(400) && !model_.LsrServices().empty()) {
            const auto& list = model_.LsrServices();
            Call(list[rng_.Below(static_cast<uint32_t>(list.size()))], caller, true, 0, false,
                 rng_.Chance(20));
        }
    }
    writer_.LsrExit(now_, object.handle);
    Logged();
    owner_ = saved;
}

// Skips index 0, the null task. A waiting task whose wake time has passed becomes ready. A stopped
// one is restarted through a logged TaskStart and marked fresh, so its next switch reads as
// started. nextWake_ is recomputed afterwards because the fired times are now kNever.
void KernelSimulation::TickLsr() {
    const uint32_t caller = model_.OldFormat() ? model_.Lsrs()[0].handle : Handle(current_);
    for (uint32_t i = 1; i < tasks_.size(); ++i) {
        TaskState& t = tasks_[i];
        if (t.state == State::kWaiting && t.wakeAt <= now_) {
            Wake(i);
        } else if (t.state == State::kStopped && t.restartAt <= now_) {
            Call(model_.TaskStart(), caller, true, Handle(i), false, false);
            t.state = State::kReady;
            t.fresh = true;
            t.restartAt = kNever;
            t.burst = NewBurst();
        }
    }
    RecomputeNextWake();
}

void KernelSimulation::RecomputeNextWake() {
    nextWake_ = kNever;
    for (const TaskState& t : tasks_) {
        if (t.state == State::kWaiting)
            nextWake_ = std::min(nextWake_, t.wakeAt);
        else if (t.state == State::kStopped)
            nextWake_ = std::min(nextWake_, t.restartAt);
    }
}

void KernelSimulation::Wake(uint32_t task) {
    TaskState& t = tasks_[task];
    t.state = State::kReady;
    t.waitSem = -1;
    t.wakeAt = kNever;
    t.burst = NewBurst();
}

// Wakes the highest-priority task waiting on this semaphore (the lowest index on equal priority).
// If no task waits, the count rises but is held at 10.
void KernelSimulation::Signal(uint32_t sem) {
    int32_t best = -1;
    for (uint32_t i = 1; i < tasks_.size(); ++i) {
        const TaskState& t = tasks_[i];
        if (t.state == State::kWaiting && t.waitSem == static_cast<int32_t>(sem) &&
            (best < 0 || model_.Tasks()[i].priority > model_.Tasks()[best].priority)) {
            best = static_cast<int32_t>(i);
        }
    }
    if (best >= 0)
        Wake(static_cast<uint32_t>(best));
    else if (semCount_[sem] < 10)
        ++semCount_[sem];
}

// Picks the highest-priority ready task, with ties going to the lowest index; best stays 0, the
// null task, when none is ready.
void KernelSimulation::Reschedule() {
    uint32_t best = 0;
    for (uint32_t i = 1; i < tasks_.size(); ++i) {
        if (tasks_[i].state == State::kReady &&
            (best == 0 || model_.Tasks()[i].priority > model_.Tasks()[best].priority)) {
            best = i;
        }
    }
    // The running task keeps the processor against equals.
    if (current_ != 0 && tasks_[current_].state == State::kReady &&
        model_.Tasks()[current_].priority >= model_.Tasks()[best].priority) {
        best = current_;
    }
    if (best == current_)
        return;
    const TaskState& old = tasks_[current_];
    // The reason the old task lost the processor follows its state: still ready means preempted,
    // waiting means suspended, otherwise stopped. The new task reads as started only on its first
    // run after a start.
    const uint32_t lost = old.state == State::kReady     ? kSwitchPreempted
                          : old.state == State::kWaiting ? kSwitchSuspended
                                                         : kSwitchStopped;
    const uint32_t gained = tasks_[best].fresh ? kSwitchStarted : kSwitchResumed;
    // Switch time is charged to the kernel column; after that, owner_ becomes the new task.
    owner_ = kOwnerKernel;
    Spend(Us(rng_.Between(2, 5)));
    writer_.TaskSwitch(now_, Handle(best), gained | lost, lost == kSwitchPreempted);
    Logged();
    current_ = best;
    tasks_[best].fresh = false;
    owner_ = static_cast<int>(best);
}

// Falls back to the whole handle table when the family has no objects.
uint32_t KernelSimulation::AnyHandle(Family family) {
    const auto& list = model_.Objects(family);
    if (!list.empty())
        return list[rng_.Below(static_cast<uint32_t>(list.size()))].handle;
    const auto& all = model_.HandleTable();
    return all[rng_.Below(static_cast<uint32_t>(all.size()))].handle;
}

// A handle in the first position is the call's subject, firstObject when one is given. Later
// handle parameters are sometimes 0, and otherwise come from the service's family or from kOther.
uint32_t KernelSimulation::ParameterValue(uint8_t kind,
                                          Family family,
                                          uint32_t position,
                                          uint32_t firstObject) {
    switch (kind) {
        case kKindU8:
            return rng_.Below(256);
        case kKindU16:
            // Powers of two from 16 to 2048.
            return 16u << rng_.Below(8);
        case kKindU32:
            return rng_.Between(1, 4096);
        case kKindBool:
            return rng_.Below(2);
        case kKindSigned:
            // A value from -100 to 100 stored as its two's-complement word.
            return static_cast<uint32_t>(static_cast<int32_t>(rng_.Below(201)) - 100);
        case kKindHandle:
            if (position == 0)
                return firstObject != 0 ? firstObject : AnyHandle(family);
            return rng_.Chance(100) ? 0 : AnyHandle(rng_.Chance(500) ? family : Family::kOther);
        case kKindHex:
            // A word-aligned address below kRamBase + 0x20000.
            return TargetModel::kRamBase + (rng_.Below(0x20000) & ~3u);
        case kKindTimeout:
            switch (rng_.Below(4)) {
                case 0:
                    return kTmoInfinite;
                case 1:
                    return 0;  // no wait
                case 2:
                    return kTmoMsec | rng_.Between(1, 500);
                default:
                    return rng_.Between(1, 1000);
            }
        case kKindNameAddress: {
            const auto& list = model_.Objects(family);
            const auto& pool = list.empty() ? model_.HandleTable() : list;
            return pool[rng_.Below(static_cast<uint32_t>(pool.size()))].nameAddress;
        }
        default:
            return rng_.Word();
    }
}

// Failed calls return 0, or -1 for signed kinds. A successful handle return reuses the subject
// when there is one.
uint32_t KernelSimulation::ReturnValue(const SimService& s, uint32_t firstObject, bool fail) {
    uint32_t value = 0;
    switch (s.returnKind) {
        case kKindNone:
            return 0;
        case kKindBool:
            return fail ? 0 : 1;
        case kKindHandle:
            if (fail)
                return 0;
            value = firstObject != 0 ? firstObject : AnyHandle(s.family);
            break;
        case kKindSigned:
            value = fail ? static_cast<uint32_t>(-1) : rng_.Below(100);
            break;
        default:
            value = fail ? 0 : rng_.Between(1, 2048);
            break;
    }
    // The value 0x40 reads as "the caller was suspended"; a real value avoids it.
    return value == kReturnSuspended ? value + 1 : value;
}

void KernelSimulation::Call(const SimService& s,
                            uint32_t caller,
                            bool fromLsr,
                            uint32_t firstObject,
                            bool suspend,
                            bool fail) {
    uint32_t params[6] = {};
    const uint32_t logged = std::min<uint32_t>(s.logged, 6);
    for (uint32_t j = 0; j < logged; ++j)
        params[j] = ParameterValue(s.kinds[j], s.family, j, firstObject);
    // A handle drawn for the first parameter becomes the subject, so a handle-returning service
    // echoes the same object.
    if (firstObject == 0 && logged > 0 && s.kinds[0] == kKindHandle)
        firstObject = params[0];
    writer_.SsrEntry(now_, caller, s.id, params, logged, s.portal, fromLsr);
    Logged();
    Spend(Us(rng_.Between(2, s.portal ? 60 : 20)));
    uint32_t second = 0;
    if (fail) {
        const uint32_t number = rng_.Between(1, kKernelErrors);
        // Errors inside an LSR, and some others, name the kernel as source; the rest name the
        // calling task's handle.
        const uint32_t source = fromLsr || rng_.Chance(100) ? kErrorSourceKernel : caller;
        RaiseError(s.id, number, source, false);
        // The error number also goes into the exit record's second field, matching the error
        // record just written.
        second = number;
    }
    // A suspending call returns kReturnSuspended, a value ReturnValue steers clear of.
    const uint32_t value = suspend ? kReturnSuspended : ReturnValue(s, firstObject, fail);
    writer_.SsrExit(now_, caller, second, value, s.portal, fromLsr);
    Logged();
}

// Picks a word-aligned depth from stackBase up to stackPeak and raises the high-water mark. Run
// reports at least stackBase even for a task that never stepped.
void KernelSimulation::TouchStack(uint32_t task) {
    const SimTask& t = model_.Tasks()[task];
    TaskState& s = tasks_[task];
    s.depth = t.stackBase + (rng_.Below(t.stackPeak - t.stackBase + 1) & ~3u);
    s.highWater = std::max(s.highWater, s.depth);
}

void KernelSimulation::UserPrint(uint32_t task) {
    if (!ring_.present())
        return;
    const char* format = kPrintFormats[rng_.Below(std::size(kPrintFormats))];
    const std::string text = StrFormat(format, model_.Tasks()[task].object.name.c_str(),
                                       rng_.Below(5000), rng_.Below(10));
    // The low 24 bits count prints, so check words differ across 2^24 prints before repeating.
    const uint32_t check = 0x5A000000u | (++checkCounter_ & 0x00FFFFFF);
    const uint32_t offset = ring_.Write(check, text);
    writer_.UserPrint(now_, Handle(task), check, offset);
    Logged();
}

void KernelSimulation::UserEvent(uint32_t task) {
    const auto& names = model_.Objects(Family::kUserEvent);
    uint32_t values[6];
    // From 0 to 6 values; only the first count entries of values are filled and passed on.
    const uint32_t count = rng_.Below(7);
    for (uint32_t i = 0; i < count; ++i)
        values[i] = rng_.Chance(500) ? rng_.Below(1000) : rng_.Word();
    writer_.UserEvent(now_, Handle(task),
                      names[rng_.Below(static_cast<uint32_t>(names.size()))].handle, values, count);
    Logged();
}

// After spending 5 to 80 µs, a draw r from 0 to 99 picks the action. Below 55 is a plain call,
// 55–64 a user event, 65–69 a print, 70–72 a failing plain call, 73 an application error, 74–78 a
// portal call, 79–87 a worker signal, 88–89 restarting a stopped task, and 90–99 nothing more.
// When the plain or portal list is empty, that draw falls through to the next branch.
void KernelSimulation::TaskStep() {
    const uint32_t task = current_;
    TaskState& s = tasks_[task];
    // burst counts the steps left before the task blocks.
    if (s.burst == 0) {
        Block(task);
        return;
    }
    --s.burst;
    Spend(Us(rng_.Between(5, 80)));
    TouchStack(task);
    const uint32_t handle = Handle(task);
    const auto& plain = model_.PlainServices();
    const auto& portals = model_.PortalServices();
    const uint32_t r = rng_.Below(100);
    if (r < 55 && !plain.empty()) {
        Call(plain[rng_.Below(static_cast<uint32_t>(plain.size()))], handle, false, 0, false,
             false);
    } else if (r < 65) {
        UserEvent(task);
    } else if (r < 70) {
        UserPrint(task);
    } else if (r < 73 && !plain.empty()) {
        Call(plain[rng_.Below(static_cast<uint32_t>(plain.size()))], handle, false, 0, false, true);
    } else if (r < 74) {
        // An application error: its number lies past the kernel's own codes.
        RaiseError(0, rng_.Below(16), handle, true);
    } else if (r < 79 && !portals.empty()) {
        Call(portals[rng_.Below(static_cast<uint32_t>(portals.size()))], handle, false, 0, false,
             rng_.Chance(30));
    } else if (r < 88) {
        // Hand work to a worker task.
        const auto& sems = model_.Objects(Family::kSemaphore);
        const uint32_t first = options_.lsrs;
        // Worker semaphores follow the device LSRs' ones; the last two semaphores are outside the
        // drawn range.
        const uint32_t workers = static_cast<uint32_t>(sems.size()) - first - 2;
        if (workers > 0) {
            const uint32_t sem = first + rng_.Below(workers);
            Call(model_.SemSignal(), handle, false, sems[sem].handle, false, false);
            Signal(sem);
            // Reschedule lets a woken worker of higher priority take over at once.
            Reschedule();
        }
    } else if (r < 90) {
        // At most one stopped task, the lowest index, is restarted per step.
        for (uint32_t i = 1; i < tasks_.size(); ++i) {
            if (tasks_[i].state == State::kStopped) {
                Call(model_.TaskStart(), handle, false, Handle(i), false, false);
                tasks_[i].state = State::kReady;
                tasks_[i].fresh = true;
                tasks_[i].restartAt = kNever;
                tasks_[i].burst = NewBurst();
                Reschedule();
                break;
            }
        }
    }
}

void KernelSimulation::Block(uint32_t task) {
    const SimTask& t = model_.Tasks()[task];
    TaskState& s = tasks_[task];
    const uint32_t handle = Handle(task);
    // A stopped task is restarted 5 to 60 ms later by the tick LSR; lowering nextWake_ makes the
    // tick ISR invoke it in time.
    if (rng_.Chance(25)) {
        // The task returns from its main function; the tick LSR starts it again later.
        writer_.Autostop(now_, handle);
        Logged();
        s.state = State::kStopped;
        s.restartAt = now_ + Us(rng_.Between(5000, 60000));
        nextWake_ = std::min(nextWake_, s.restartAt);
        Reschedule();
        return;
    }
    if (t.pattern == TaskPattern::kPeriodic) {
        uint32_t ticks = t.sleepTicks;
        Call(model_.TaskSleep(), handle, false, 0, true, false);
        s.state = State::kWaiting;
        // Example: 10 sleep ticks at 1000 counts per tick wakes 10000 counts from now.
        s.wakeAt = now_ + ticks * countsPerTick_;
        nextWake_ = std::min(nextWake_, s.wakeAt);
        Reschedule();
        return;
    }
    const SimObject& sem = model_.Objects(Family::kSemaphore)[t.semaphore];
    // A banked signal satisfies the test without waiting. The count drops by one, and the task
    // stays current with a new burst.
    if (semCount_[t.semaphore] > 0) {
        // Work is already waiting: the test succeeds at once.
        --semCount_[t.semaphore];
        Call(model_.SemTest(), handle, false, sem.handle, false, false);
        s.burst = NewBurst();
        return;
    }
    // Event-driven tasks wait for ever, workers give up after a while.
    const SimService& test = model_.SemTest();
    // The blocking test is logged by hand, entry then an exit with kReturnSuspended, carrying the
    // semaphore and the timeout.
    uint32_t params[2] = {sem.handle, t.pattern == TaskPattern::kWorker
                                          ? kTmoMsec | rng_.Between(5, 50)
                                          : kTmoInfinite};
    writer_.SsrEntry(now_, handle, test.id, params, std::min<uint32_t>(test.logged, 2), false,
                     false);
    Logged();
    Spend(Us(rng_.Between(2, 8)));
    writer_.SsrExit(now_, handle, 0, kReturnSuspended, false, false);
    Logged();
    s.state = State::kWaiting;
    s.waitSem = static_cast<int32_t>(t.semaphore);
    // Only finite timeouts set a wake time: a 20 ms worker timeout at 1 MHz wakes 20000 counts
    // later, once kTmoMsec is masked off.
    if (params[1] != kTmoInfinite) {
        s.wakeAt = now_ + Us(uint64_t{params[1] & ~kTmoMsec} * 1000);
        nextWake_ = std::min(nextWake_, s.wakeAt);
    }
    Reschedule();
}

// Logs the error, then records it in a ring of kErrorBufferEntries 12-byte entries holding tick
// number, stored number and source, each little-endian. errors_ keeps counting past the ring size,
// so slots wrap.
void KernelSimulation::RaiseError(uint32_t second,
                                  uint32_t number,
                                  uint32_t source,
                                  bool withOffset) {
    writer_.Error(now_, second, number, source, withOffset);
    Logged();
    // Application errors are numbered after the kernel's codes.
    lastError_ = (withOffset ? number + kNumErrorCodes : number) & 0xFF;
    // Kernels from 4.1 on keep the number in the top byte.
    const uint32_t stored = options_.release() >= release::k4_1_0 ? lastError_ << 24 : lastError_;
    if (errorBuffer_.empty())
        errorBuffer_.assign(kErrorBufferEntries * 12, 0);
    uint8_t* entry = errorBuffer_.data() + (errors_ % kErrorBufferEntries) * 12;
    StoreLe32(entry, static_cast<uint32_t>(now_ / countsPerTick_));
    StoreLe32(entry + 4, stored);
    StoreLe32(entry + 8, source);
    ++errors_;
}

RunSummary KernelSimulation::Run() {
    // Boot: every task is ready and starts fresh; the first switch is not logged.
    const uint64_t warmUp = profiling_ ? 2 * frameCounts_ : Us(20000);
    Reschedule();
    while (!writer_.Done()) {
        if (!writer_.Logging() && now_ >= warmUp)
            writer_.StartLogging();
        const std::size_t k = DueIsr();
        // A due ISR runs first, followed by its LSRs and a reschedule. When none is due and the
        // null task is current, the model idles up to the next ISR; otherwise the current task
        // steps.
        if (isrs_[k].next <= now_ || current_ == 0) {
            if (isrs_[k].next > now_) {
                Idle(isrs_[k].next);
                continue;
            }
            RunIsr(k, 0);
            RunLsrs();
            Reschedule();
            continue;
        }
        TaskStep();
    }

    RunSummary out;
    out.endTime = now_;
    out.elapsedTicks = now_ / countsPerTick_;
    out.currentTask = current_;
    out.lsrQueuePeak = lsrQueuePeak_;
    out.errors = errors_;
    out.errorBuffer = errorBuffer_;
    out.lastError = lastError_;
    out.countsPerTick = static_cast<uint32_t>(std::min<uint64_t>(countsPerTick_, 0xFFFFFFFF));
    for (uint32_t i = 0; i < tasks_.size(); ++i) {
        const TaskState& s = tasks_[i];
        TaskOutcome o;
        o.highWater = std::max(s.highWater, model_.Tasks()[i].stackBase);
        o.depthNow = s.depth;
        o.current = i == current_;
        o.ready = s.state == State::kReady;
        o.stopped = s.state == State::kStopped;
        // A waiting task with a pending timeout reports the ticks left plus one: 2500 counts left
        // at 1000 per tick gives 3.
        if (s.state == State::kWaiting && s.wakeAt != kNever && s.wakeAt > now_)
            o.timerTicks = static_cast<uint32_t>(
                std::min<uint64_t>((s.wakeAt - now_) / countsPerTick_ + 1, 0xFFFFFFFF));
        out.tasks.push_back(o);
    }
    if (profiling_) {
        // Only completed frames are reported, at most profileFrames of them and oldest first.
        // Column 0 becomes the tick count at the frame's end: frame 2 at tick rate 1000 gives
        // 3000.
        const uint64_t completed = now_ / frameCounts_;
        const uint64_t present = std::min<uint64_t>(completed, options_.profileFrames);
        out.profileFrames = static_cast<uint32_t>(present);
        out.profileColumns = columns_;
        for (uint64_t f = completed - present; f < completed; ++f) {
            const uint64_t* slot = frames_.data() + (f % frameSlots_) * columns_;
            for (uint32_t c = 0; c < columns_; ++c) {
                const uint64_t v = c == 0 ? (f + 1) * options_.tickRate : slot[c];
                out.profileCounters.push_back(
                    static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFF)));
            }
        }
    }
    // The print ring's bytes, write offset and entry count are taken as the run left them.
    out.printRing = ring_.FileBytes();
    out.printRingWrite = ring_.writeOffset();
    out.printEntries = ring_.entries();
    return out;
}

}  // namespace kvo::sim
