/*
 * One end of a two-process link made of two shared command blocks and four named events.
 * Initialise swaps the names by role, so one side's send block and request-out event are the other
 * side's receive block and request-in event. Client calls go through Exchange: take the send
 * block's lock, write payload and header, signal a request, wait for the acknowledgement, then
 * read the answer from the same block. The listening side runs MainLoop, which wakes on request-in
 * and lets HandleCommand serve or acknowledge the pending block. Initialise must succeed before
 * MainLoop or Exchange can do anything.
 */
#include "viewer/link/command_channel.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace kvo {

namespace {

constexpr char kMainLoopMessage[] =
    "MainLoop() m_pShareMemSnd or m_pSendShareMemory or m_pShareMemSndAck = 0";
constexpr char kAckMemoryMessage[] = "TracelensError: Unable to allocate shared Ack memory";
constexpr char kMemoryMessage[] = "TracelensError: Unable to allocate shared memory";
constexpr char kReadSizeMessage[] =
    "TracelensError: RequestData() warning, the size parameter is to large";
constexpr char kWriteSizeMessage[] =
    "TracelensWarning: WriteData() warning, the max number of bytes that Kc_putval() can put is 4";

// The loop looks at the stop flag this often even without a wake-up, since a
// second viewer on the same names may take the wake-up meant for this one.
constexpr uint32_t kLoopSliceMs = 100;
// A request waits for the lock at most its own time-out, but at least this
// long, so a zero time-out still gets through a brief request of another thread.
constexpr uint32_t kMinLockWaitMs = 250;
// Time the server gives the target for one operation.
constexpr uint32_t kTargetTimeoutMs = 1000;

StderrNotifier& FallbackNotifier() {
    static StderrNotifier notifier;
    return notifier;
}

}  // namespace

CommandChannel::CommandChannel(ChannelOptions options) : options_(std::move(options)) {}

CommandChannel::~CommandChannel() {
    // Cleared before the handles close, so IsReady stops admitting new exchanges.
    ready_.store(false);
    requestOut_.Close();
    requestIn_.Close();
    ackOut_.Close();
    ackIn_.Close();
    receive_.Close();
    send_.Close();
}

void CommandChannel::Show(const std::string& text) const {
    (options_.notifier ? *options_.notifier : FallbackNotifier()).Show(text);
}

bool CommandChannel::Initialise() {
    const bool server = options_.role == LinkRole::kServer;
    const std::string& s = options_.suffix;
    // For example, the server's request-out and the client's request-in both resolve to suffix +
    // kRequestEvent1.
    const std::string requestOutName = s + (server ? kRequestEvent1 : kRequestEvent2);
    const std::string requestInName = s + (server ? kRequestEvent2 : kRequestEvent1);
    const std::string ackOutName = s + (server ? kAckEvent1 : kAckEvent2);
    const std::string ackInName = s + (server ? kAckEvent2 : kAckEvent1);
    const std::string receiveName = s + (server ? kShareMem1 : kShareMem2);
    const std::string sendName = s + (server ? kShareMem2 : kShareMem1);

    std::string error;
    bool ok = requestOut_.Open(ChannelObjectName(requestOutName), &error);
    // The call comes before "&& ok", so every event is tried even after a failure. `error` keeps
    // the last message.
    ok = requestIn_.Open(ChannelObjectName(requestInName), &error) && ok;
    ok = ackOut_.Open(ChannelObjectName(ackOutName), &error) && ok;
    ok = ackIn_.Open(ChannelObjectName(ackInName), &error) && ok;
    // Events live in the same shared-memory folder as the blocks; one that
    // cannot be used is reported as the blocks are.
    if (!ok)
        Show(kMemoryMessage);

    // One lock guards both blocks.
    std::shared_ptr<ChannelLock> lock = ChannelLock::Open(options_.mutexName, &error);
    if (!receive_.Create(receiveName, kCommandBlockSize, lock, &error)) {
        Show(kAckMemoryMessage);
        ok = false;
    }
    if (!send_.Create(sendName, kCommandBlockSize, lock, &error)) {
        Show(kMemoryMessage);
        ok = false;
    }
    // Returns only after every object was tried, so each failure has shown its message.
    if (!ok)
        return false;

    // Cleared under the lock: a peer pair mid-exchange holds it, so its
    // request or acknowledgement cannot be swallowed here.
    ChannelLockGuard guard(*lock, 1000);
    // If the lock is not taken within 1000 ms, the events keep their state and the channel still
    // becomes ready.
    if (guard.Held()) {
        requestOut_.Reset();
        requestIn_.Reset();
        ackOut_.Reset();
        ackIn_.Reset();
    }
    ready_.store(true, std::memory_order_release);
    return true;
}

void CommandChannel::RequestStop() {
    // The signal ends the loop's wait at once. MainLoop checks stop_ before handling, so this
    // wake-up is never treated as a request.
    stop_.store(true);
    requestIn_.Signal();
}

void CommandChannel::MainLoop() {
    if (!requestIn_.IsOpen() || !ackOut_.IsOpen()) {
        Show(kMainLoopMessage);
        return;
    }
    for (;;) {
        // Waits in 100 ms slices, so a stop request is noticed even when no wake-up arrives.
        while (!stop_.load() && !requestIn_.WaitFor(kLoopSliceMs)) {
        }
        if (stop_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(options_.stopPauseMs));
            return;
        }
        // Both views are needed: the request is read from the receive block.
        if (!send_.View() || !receive_.View()) {
            Show(kMainLoopMessage);
            return;
        }
        HandleCommand();
        // A stop-client command handled just now ends the loop after its acknowledgement.
        if (stop_.load())
            return;
    }
}

void CommandChannel::HandleCommand() {
    const CommandHeader request = ReadCommandHeader(receive_.View());
    // Only a pending block is a request; anything else is a stale wake-up
    // (a count left over, or one meant for another listener).
    if (request.status != kStatusPending)
        return;
    const bool server = options_.role == LinkRole::kServer;
    // Only the server serves reads, writes and symbols. Stop-client stops only a client, but both
    // roles acknowledge it. Stop-server and unknown codes get no acknowledgement, so their
    // requester waits out its time-out.
    switch (request.command) {
        case kCommandReadMemory:
            if (server)
                DeliverRequestedData(request);
            else
                Show("TracelensError: DeliverRequestedData() function is only for the server");
            break;
        case kCommandWriteMemory:
            if (server)
                DeliverWriteData(request);
            else
                Show("TracelensError: DeliverWriteData() function is only for the server");
            break;
        case kCommandFindSymbol:
            if (server)
                DeliverRequestedSymbol(request);
            else
                Show("TracelensError: DeliverRequestedSymbol() function is only for the server");
            break;
        case kCommandNotice4:
        case kCommandNotice5:
        case kCommandPing:
            Acknowledge(kStatusDone);
            break;
        case kCommandStopClient:
            if (!server)
                stop_.store(true);
            Acknowledge(kStatusDone);
            break;
        case kCommandStopServer:
            if (server)
                stop_.store(true);
            break;
        default:
            break;
    }
}

void CommandChannel::Acknowledge(uint32_t status) {
    // The status is stored before the signal, so a peer woken by the acknowledgement reads the
    // final status.
    StoreLe32(receive_.View() + kStatusOffset, status);
    ackOut_.Signal();
}

bool CommandChannel::StillCurrent(const CommandHeader& request) const {
    // Equal means all six header fields match the request as it was first read.
    return ReadCommandHeader(receive_.View()) == request;
}

void CommandChannel::Answer(const CommandHeader& request,
                            uint32_t status,
                            const std::function<void(uint8_t* block)>& fill) {
    uint8_t* block = receive_.View();
    // A changed block is left for its own request; no answer is written for the old one.
    if (!StillCurrent(request))
        return;
    if (fill)
        fill(block);
    Acknowledge(status);
}

void CommandChannel::DeliverRequestedData(const CommandHeader& request) {
    // Read into a private buffer first: the block may be reused by a newer
    // request while the target is slow.
    if (request.size > kPayloadSize || !options_.target) {
        Answer(request, kStatusFailed, nullptr);
        return;
    }
    std::vector<uint8_t> data(request.size, 0);
    const bool ok =
        options_.target->Read(request.address, data, request.selector, kTargetTimeoutMs);
    if (!ok)
        std::fill(data.begin(), data.end(), 0);
    Answer(request, ok ? kStatusDone : kStatusFailed, [&](uint8_t* block) {
        // A read of no bytes has no buffer to copy from.
        if (!data.empty())
            std::memcpy(block + kPayloadOffset, data.data(), data.size());
    });
}

void CommandChannel::DeliverWriteData(const CommandHeader& request) {
    if (request.size == 0 || request.size > kMaxWriteBytes || !options_.target) {
        Answer(request, kStatusFailed, nullptr);
        return;
    }
    uint8_t bytes[kMaxWriteBytes] = {};
    // Bytes are copied before the check, so a header still unchanged afterwards vouches for them.
    std::memcpy(bytes, receive_.View() + kPayloadOffset, request.size);
    // Never write bytes that may belong to a newer request.
    if (!StillCurrent(request))
        return;
    const bool ok = options_.target->Write(
        request.address, std::span<const uint8_t>(bytes, request.size), kTargetTimeoutMs);
    Answer(request, ok ? kStatusDone : kStatusFailed, nullptr);
}

void CommandChannel::DeliverRequestedSymbol(const CommandHeader& request) {
    const uint8_t* payload = receive_.View() + kPayloadOffset;
    std::string name;
    // Takes at most 78 characters and stops at the first NUL; a 100-character name is looked up by
    // its first 78.
    for (uint32_t i = 0; i < kMaxSymbolChars && payload[i] != 0; ++i)
        name.push_back(static_cast<char>(payload[i]));
    if (!StillCurrent(request))
        return;
    std::optional<TargetSymbol> symbol;
    if (options_.target)
        symbol = options_.target->LookUp(name, kTargetTimeoutMs);
    const uint32_t address = symbol ? symbol->address : 0;
    Answer(request, symbol ? kStatusDone : kStatusFailed,
           [&](uint8_t* block) { StoreLe32(block + kSymbolAddressOffset, address); });
}

bool CommandChannel::Exchange(const CommandHeader& request,
                              std::span<const uint8_t> payload,
                              uint32_t timeoutMs,
                              const AnswerReader& readAnswer) {
    if (!IsReady())
        return false;
    // One budget for the lock and the answer, so a peer that hangs while
    // holding the lock costs no more than one that never answers.
    const auto start = std::chrono::steady_clock::now();
    // The lock wait is never below 250 ms. If the timeout is 1000 and the lock takes 300 ms, 700
    // ms remain for the answer; if the timeout is 100 and the lock takes 180 ms, none remain.
    ChannelLockGuard guard(*send_.Mutex(), std::max(timeoutMs, kMinLockWaitMs));
    if (!guard.Held())
        return false;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    const uint32_t ackWaitMs = waited >= timeoutMs ? 0 : timeoutMs - static_cast<uint32_t>(waited);

    uint8_t* block = send_.View();
    // An answer that came after its requester gave up must not pass for ours.
    ackIn_.Reset();
    // Payloads longer than 10000 bytes are cut to 10000.
    const std::size_t n = std::min<std::size_t>(payload.size(), kPayloadSize);
    if (n > 0)
        std::memcpy(block + kPayloadOffset, payload.data(), n);
    // Written after the payload and before the signal. A default header has status 0, which is
    // pending, the only status HandleCommand serves.
    WriteCommandHeader(block, request);
    requestOut_.Signal();
    // On time-out the request stays in the block, and the guard releases the lock on return.
    if (!ackIn_.WaitFor(ackWaitMs))
        return false;
    if (readAnswer)
        readAnswer(ReadCommandHeader(block), block + kPayloadOffset);
    return true;
}

bool CommandChannel::RequestData(uint8_t* destination,
                                 bool alternateSpace,
                                 uint32_t address,
                                 uint32_t size,
                                 uint32_t timeoutMs) {
    if (options_.role != LinkRole::kClient) {
        Show("RequestData() function is only for the client");
        return false;
    }
    if (size > kPayloadSize) {
        Show(kReadSizeMessage);
        // Too large a read is cut to one payload and still sent after the message.
        size = kPayloadSize;
    }
    CommandHeader request;
    request.command = kCommandReadMemory;
    request.address = address;
    request.size = size;
    request.selector = alternateSpace ? options_.alternateSpace : options_.defaultSpace;
    bool done = false;
    const bool answered =
        Exchange(request, {}, timeoutMs, [&](const CommandHeader& answer, const uint8_t* data) {
            // Only a successful read carries data; a failed one leaves the
            // destination as the caller prepared it.
            done = answer.status == kStatusDone;
            // A null destination or a size of 0 skips the copy but still reports success.
            if (done && size > 0 && destination)
                std::memcpy(destination, data, size);
        });
    return answered && done;
}

bool CommandChannel::RequestSymbol(const std::string& name, uint32_t* address, uint32_t timeoutMs) {
    if (options_.role != LinkRole::kClient) {
        Show("TracelensError: RequestSymbol() function is only for the client");
        return false;
    }
    // At most 9999 name bytes plus a NUL are sent; the server uses only the first 78.
    std::vector<uint8_t> payload(
        name.begin(), name.begin() + std::min<std::size_t>(name.size(), kPayloadSize - 1));
    payload.push_back(0);
    CommandHeader request;
    request.command = kCommandFindSymbol;
    request.size = 4;
    bool found = false;
    const bool answered =
        Exchange(request, payload, timeoutMs, [&](const CommandHeader& answer, const uint8_t*) {
            if (address)
                *address = answer.symbolAddress;
            // *address is written whenever an answer arrives. Address 0 counts as not found even
            // with status done.
            found = answer.status == kStatusDone && answer.symbolAddress != 0;
        });
    return answered && found;
}

bool CommandChannel::WriteData(const uint8_t* source,
                               uint32_t address,
                               uint32_t size,
                               uint32_t timeoutMs) {
    if (options_.role != LinkRole::kClient) {
        Show("TracelensError: WriteData() function is only for the client");
        return false;
    }
    if (size > kMaxWriteBytes) {
        Show(kWriteSizeMessage);
        // Too large a write is cut to 4 bytes and still sent after the message.
        size = kMaxWriteBytes;
    }
    CommandHeader request;
    request.command = kCommandWriteMemory;
    request.address = address;
    request.size = size;
    request.selector = options_.defaultSpace;
    std::span<const uint8_t> payload;
    if (source)
        payload = std::span<const uint8_t>(source, size);
    bool done = false;
    const bool answered = Exchange(
        request, payload, timeoutMs,
        [&](const CommandHeader& answer, const uint8_t*) { done = answer.status == kStatusDone; });
    return answered && done;
}

bool CommandChannel::SendCommand(uint32_t code, uint32_t timeoutMs) {
    CommandHeader request;
    request.command = code;
    bool done = false;
    // Success needs status done; stop-server is never acknowledged, so it returns false after the
    // wait.
    const bool answered = Exchange(
        request, {}, timeoutMs,
        [&](const CommandHeader& answer, const uint8_t*) { done = answer.status == kStatusDone; });
    return answered && done;
}

}  // namespace kvo
