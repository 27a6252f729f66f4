#pragma once
// RecordWriter: turns the model's events into raw event records exactly as
// the kernel lays them into its ring (the word format from kernel 0x410, the
// fixed 24-byte records before), with time stamps as the target's timer
// shows them, and streams them to a sink. It also decides what the capture
// keeps: nothing before logging starts, whole records from the first task
// switch on, and for a wrapped ring a partial record first and an overrun
// area inside. It stops taking records once the requested count is written.

#include <cstdint>
#include <string>

#include "tools/kvotool/sim/byte_sink.h"
#include "tools/kvotool/sim/gen_options.h"

namespace kvo::sim {

// Task switch flags.
inline constexpr uint32_t kSwitchStarted = 0x08;
inline constexpr uint32_t kSwitchResumed = 0x10;
inline constexpr uint32_t kSwitchPreempted = 0x20;
inline constexpr uint32_t kSwitchSuspended = 0x40;
inline constexpr uint32_t kSwitchStopped = 0x80;
// Return value of a service call whose caller was suspended.
inline constexpr uint32_t kReturnSuspended = 0x40;

class RecordWriter {
  public:
    // `fineHz`: counts per second of the model's clock (the `now` arguments).
    RecordWriter(const GenOptions& options, uint64_t fineHz, ByteSink& sink);

    // Records before this are dropped; whole records are kept from the next
    // task switch on.
    void StartLogging();
    bool Logging() const { return state_ != State::kOff; }
    bool Done() const { return state_ == State::kDone; }
    bool Failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    uint64_t recordsWritten() const { return written_; }

    void TaskSwitch(uint64_t now, uint32_t task, uint32_t flags, bool preemption);
    void Autostop(uint64_t now, uint32_t task);
    // `fromLsr`: called by an LSR (old records mark those as kinds 15 and 16;
    // `caller` is then the LSR).
    void SsrEntry(uint64_t now,
                  uint32_t caller,
                  uint16_t id,
                  const uint32_t* params,
                  uint32_t count,
                  bool portal,
                  bool fromLsr);
    void SsrExit(uint64_t now,
                 uint32_t caller,
                 uint32_t second,
                 uint32_t value,
                 bool portal,
                 bool fromLsr);
    void LsrEnter(uint64_t now, uint32_t currentTask, uint32_t lsr);
    void LsrExit(uint64_t now, uint32_t lsr);
    void IsrEnter(uint64_t now, uint32_t currentTask, uint32_t isr);
    void IsrExit(uint64_t now, uint32_t isr);
    void LsrInvoke(uint64_t now,
                   uint32_t currentTask,
                   uint32_t subject,
                   uint32_t lsr,
                   uint32_t param);
    void Error(uint64_t now, uint32_t second, uint32_t number, uint32_t source, bool withOffset);
    void UserEvent(uint64_t now,
                   uint32_t task,
                   uint32_t name,
                   const uint32_t* values,
                   uint32_t count);
    void UserPrint(uint64_t now, uint32_t task, uint32_t check, uint32_t offset);

    // The raw stamp of a model time (public for tests).
    uint32_t Stamp(uint64_t now);

  private:
    enum class State { kOff, kWaitForSwitch, kLogging, kOverrun, kDone };

    void Words(const uint32_t* words, uint32_t count, bool isSwitch);
    void Old(uint16_t kind,
             uint16_t id,
             uint32_t stamp,
             uint32_t handle,
             uint32_t p1,
             uint32_t p2,
             uint32_t p3,
             bool isSwitch);
    void Keep(const uint8_t* bytes, std::size_t size);
    void Damaged(const uint32_t* words, uint32_t count);

    ByteSink& sink_;
    bool oldFormat_;
    bool wrap_;
    uint32_t clockMode_;
    bool downCounting_;
    uint32_t period_;
    uint64_t fineHz_;
    uint64_t frequency_;
    uint64_t records_;
    uint64_t overrunAt_;

    State state_ = State::kOff;
    uint64_t written_ = 0;
    uint32_t overrunLeft_ = 0;
    uint32_t lastWords_[16] = {};
    uint32_t lastCount_ = 0;
    std::string error_;
};

}  // namespace kvo::sim
