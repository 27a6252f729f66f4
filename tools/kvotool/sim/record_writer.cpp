/*
 * Turns kernel events into trace records for a ByteSink, either as fixed 24-byte records for
 * releases before 4.1.0 or as variable-length word records with a header word. Each event method
 * returns at once while the writer is off or done, computes a time stamp with Stamp, then hands
 * its words to Words or Old. Words and Keep drive a small state machine: wait for the first task
 * switch, log, optionally emit a run of scrambled records for a ring overrun, and stop once the
 * requested record count is reached. Damaged words go to the sink but never count as records.
 */
#include "tools/kvotool/sim/record_writer.h"

#include <algorithm>

#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"

namespace kvo::sim {

namespace {

// A record header holds 0x5555 in the top half, the record code in bits 8 to 15 and the record's
// length in words in the low byte, e.g. code 9 and length 4 give 0x55550904.
constexpr uint32_t Header(uint32_t rawCode, uint32_t length) {
    return 0x55550000u | (rawCode << 8) | length;
}

// A word the decoder's resync scan must never take for a record start.
constexpr uint32_t Scrambled(uint32_t word) {
    // Flipping bit 16 turns a 0x5555 top half into 0x5554, e.g. 0x55550904 becomes 0x55540904. Any
    // other word passes unchanged.
    return (word >> 16) == 0x5555 ? word ^ 0x00010000u : word;
}

}  // namespace

// Wrapping applies only to the word format. With 1000 records the overrun starts once 400 records
// are kept.
RecordWriter::RecordWriter(const GenOptions& options, uint64_t fineHz, ByteSink& sink)
    : sink_(sink),
      oldFormat_(options.release() < release::k4_1_0),
      wrap_(options.wrap && options.release() >= release::k4_1_0),
      clockMode_(options.clockMode),
      downCounting_(options.downCounting),
      period_(options.EffectiveTimerPeriod()),
      fineHz_(fineHz),
      frequency_(options.EffectiveFrequency()),
      records_(options.records),
      // The overrun hits a little before the middle of what the ring kept.
      overrunAt_(options.records * 2 / 5) {}

void RecordWriter::StartLogging() {
    // Only the first call has an effect. Zero records ends the capture at once, and otherwise
    // nothing is kept before a task switch arrives.
    if (state_ == State::kOff)
        state_ = records_ == 0 ? State::kDone : State::kWaitForSwitch;
}

// Reduces the model time to the counter value the target's timer would show, and sets error_ and
// ends the capture when that value no longer fits.
uint32_t RecordWriter::Stamp(uint64_t now) {
    uint64_t count = now;
    if (clockMode_ == 3) {
        // Coarse stamps count kernel ticks (or slower); bit 31 is not part of them.
        count = static_cast<uint64_t>(static_cast<unsigned __int128>(now) * frequency_ / fineHz_);
        if (count > 0x7FFFFFFF && error_.empty() && Logging())
            error_ = "the capture runs past the 31-bit range of the coarse time stamps";
        count &= 0x7FFFFFFF;
    } else if (period_ == GenOptions::kNoWrap) {
        if (count > 0xFFFFFFFFull && error_.empty() && Logging())
            error_ =
                "the capture runs past the 32-bit range of a timer that never wraps; "
                "give a --timer-period or a lower --frequency";
        count &= 0xFFFFFFFF;
    } else {
        // A wrapping timer shows the count modulo its period, e.g. 2500 counts with period 1000
        // give 500.
        count %= period_;
    }
    // Once any error is set, every later event is dropped.
    if (!error_.empty())
        state_ = State::kDone;
    const uint32_t c = static_cast<uint32_t>(count);
    if (!downCounting_)
        return c;
    // Coarse stamps with no period count down from the full 32-bit value.
    const uint32_t top = clockMode_ == 3 && period_ == GenOptions::kNoWrap ? 0xFFFFFFFF : period_;
    // Counting down mirrors the value against the top, e.g. 500 with period 1000 gives 500 and 250
    // gives 750. min() keeps the result from going below zero.
    return top - std::min(c, top);
}

void RecordWriter::Keep(const uint8_t* bytes, std::size_t size) {
    sink_.Append(bytes, size);
    // Only records kept here count toward records_. Reaching the count ends the capture before any
    // overrun check.
    if (++written_ == records_) {
        state_ = State::kDone;
    } else if (wrap_ && written_ == overrunAt_) {
        state_ = State::kOverrun;
        // The length of the overrun depends on the record count, e.g. 1000 % 7 = 6 gives 9 damaged
        // records.
        overrunLeft_ = 3 + static_cast<uint32_t>(records_ % 7);
    }
}

// Writes at most 16 words, each passed through Scrambled, and does not call Keep, so these words
// add nothing to written_.
void RecordWriter::Damaged(const uint32_t* words, uint32_t count) {
    uint8_t bytes[16 * 4];
    for (uint32_t i = 0; i < count; ++i)
        StoreLe32(bytes + 4 * i, Scrambled(words[i]));
    sink_.Append(bytes, count * 4u);
}

void RecordWriter::Words(const uint32_t* words, uint32_t count, bool isSwitch) {
    switch (state_) {
        case State::kOff:
        case State::kDone:
            return;
        case State::kWaitForSwitch:
            // Before the first switch only the latest record is remembered. Each new one replaces
            // the last.
            if (!isSwitch) {
                std::copy(words, words + count, lastWords_);
                lastCount_ = count;
                return;
            }
            if (wrap_ && lastCount_ > 1) {
                // What the ring kept of the record the writer was overwriting.
                const uint32_t tail = std::max<uint32_t>(1, lastCount_ / 2);
                Damaged(lastWords_ + (lastCount_ - tail), tail);
            }
            state_ = State::kLogging;
            break;
        case State::kOverrun:
            // While the overrun lasts, whole records are written damaged and are not counted.
            Damaged(words, count);
            if (--overrunLeft_ == 0)
                state_ = State::kLogging;
            return;
        case State::kLogging:
            break;
    }
    uint8_t bytes[16 * 4];
    for (uint32_t i = 0; i < count; ++i)
        StoreLe32(bytes + 4 * i, words[i]);
    Keep(bytes, count * 4u);
}

void RecordWriter::Old(uint16_t kind,
                       uint16_t id,
                       uint32_t stamp,
                       uint32_t handle,
                       uint32_t p1,
                       uint32_t p2,
                       uint32_t p3,
                       bool isSwitch) {
    // Unlike Words, the fixed format drops records before the first switch without keeping any of
    // them, and it never enters an overrun because wrap_ is off below 4.1.0.
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    if (state_ == State::kWaitForSwitch) {
        if (!isSwitch)
            return;
        state_ = State::kLogging;
    }
    // The layout is a 16-bit kind, a 16-bit id, then five 32-bit words (stamp, handle and three
    // parameters), all little-endian.
    uint8_t b[24];
    StoreLe16(b, kind);
    StoreLe16(b + 2, id);
    StoreLe32(b + 4, stamp);
    StoreLe32(b + 8, handle);
    StoreLe32(b + 12, p1);
    StoreLe32(b + 16, p2);
    StoreLe32(b + 20, p3);
    Keep(b, sizeof b);
}

void RecordWriter::TaskSwitch(uint64_t now, uint32_t task, uint32_t flags, bool preemption) {
    // Returning before Stamp means a writer that is off or done never computes stamps or raises a
    // range error.
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(1, 0, stamp, task, flags, 0, 0, true);
    // Preemptive and other switches differ only in their record code, 10 or 9.
    const uint32_t w[] = {Header(preemption ? 10 : 9, 4), stamp, task, flags};
    Words(w, 4, true);
}

void RecordWriter::Autostop(uint64_t now, uint32_t task) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(3, 0, stamp, task, 0, 0, 0, false);
    const uint32_t w[] = {Header(11, 3), stamp, task};
    Words(w, 3, false);
}

void RecordWriter::SsrEntry(uint64_t now,
                            uint32_t caller,
                            uint16_t id,
                            const uint32_t* params,
                            uint32_t count,
                            bool portal,
                            bool fromLsr) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    // No more than six parameters are logged, so the record fits w[11] at 4 + 6 words.
    count = std::min<uint32_t>(count, 6);
    const uint32_t stamp = Stamp(now);
    if (oldFormat_) {
        const uint32_t p1 = count > 0 ? params[0] : 0;
        const uint32_t p2 = count > 1 ? params[1] : 0;
        const uint32_t p3 = count > 2 ? params[2] : 0;
        return Old(fromLsr ? 15 : 4, id, stamp, caller, p1, p2, p3, false);
    }
    uint32_t w[11];
    w[0] = Header(portal ? 18 : 7, 4 + count);
    w[1] = caller;
    w[2] = id;
    for (uint32_t i = 0; i < count; ++i)
        w[3 + i] = params[i];
    // The entry record puts its stamp last, after the parameters, while most other records carry
    // it second.
    w[3 + count] = stamp;
    Words(w, 4 + count, false);
}

void RecordWriter::SsrExit(uint64_t now,
                           uint32_t caller,
                           uint32_t second,
                           uint32_t value,
                           bool portal,
                           bool fromLsr) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(fromLsr ? 16 : 5, 0, stamp, caller, value, second, 0, false);
    const uint32_t w[] = {Header(portal ? 19 : 8, 5), stamp, caller, second, value};
    Words(w, 5, false);
}

void RecordWriter::LsrEnter(uint64_t now, uint32_t currentTask, uint32_t lsr) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(6, 0, stamp, currentTask, lsr, 0, 0, false);
    const uint32_t w[] = {Header(5, 4), currentTask, lsr, stamp};
    Words(w, 4, false);
}

void RecordWriter::LsrExit(uint64_t now, uint32_t lsr) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(7, 0, stamp, 0, lsr, 0, 0, false);
    const uint32_t w[] = {Header(6, 3), stamp, lsr};
    Words(w, 3, false);
}

void RecordWriter::IsrEnter(uint64_t now, uint32_t currentTask, uint32_t isr) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(8, 0, stamp, currentTask, isr, 0, 0, false);
    const uint32_t w[] = {Header(3, 4), currentTask, isr, stamp};
    Words(w, 4, false);
}

void RecordWriter::IsrExit(uint64_t now, uint32_t isr) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(9, 0, stamp, 0, isr, 0, 0, false);
    const uint32_t w[] = {Header(4, 3), stamp, isr};
    Words(w, 3, false);
}

void RecordWriter::LsrInvoke(uint64_t now,
                             uint32_t currentTask,
                             uint32_t subject,
                             uint32_t lsr,
                             uint32_t param) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(10, 0, stamp, currentTask, subject, lsr, param, false);
    const uint32_t w[] = {Header(2, 6), stamp, currentTask, subject, lsr, param};
    Words(w, 6, false);
}

void RecordWriter::Error(uint64_t now,
                         uint32_t second,
                         uint32_t number,
                         uint32_t source,
                         bool withOffset) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(withOffset ? 12 : 11, 0, stamp, source, number, second, 0, false);
    const uint32_t w[] = {Header(withOffset ? 12 : 1, 5), stamp, second, number, source};
    Words(w, 5, false);
}

void RecordWriter::UserEvent(uint64_t now,
                             uint32_t task,
                             uint32_t name,
                             const uint32_t* values,
                             uint32_t count) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_) {
        // Old kernels always log two values.
        const uint32_t u1 = count > 0 ? values[0] : 0;
        const uint32_t u2 = count > 1 ? values[1] : 0;
        return Old(13, 0, stamp, task, name, u1, u2, false);
    }
    // Capping at six keeps 4 + count within w[10].
    count = std::min<uint32_t>(count, 6);
    uint32_t w[10];
    w[0] = Header(16, 4 + count);
    w[1] = stamp;
    w[2] = task;
    w[3] = name;
    for (uint32_t i = 0; i < count; ++i)
        w[4 + i] = values[i];
    Words(w, 4 + count, false);
}

void RecordWriter::UserPrint(uint64_t now, uint32_t task, uint32_t check, uint32_t offset) {
    if (state_ == State::kOff || state_ == State::kDone)
        return;
    const uint32_t stamp = Stamp(now);
    if (oldFormat_)
        return Old(14, 0, stamp, task, 0, offset, check, false);
    // The old format swaps the order, putting the offset before the check word.
    const uint32_t w[] = {Header(17, 5), stamp, task, check, offset};
    Words(w, 5, false);
}

}  // namespace kvo::sim
