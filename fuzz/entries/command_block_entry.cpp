// Feeds the bytes to a serving command channel as the command block a peer
// left in shared memory: the header fields and the payload (a symbol name,
// bytes to write) are all the peer's. The channel runs its own loop on a
// thread, as in the plug-in; this side plays the peer with raw objects.

#include <fcntl.h>
#include <semaphore.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "fuzz/entries/fuzz_entries.h"
#include "viewer/kernel/simulated_target.h"
#include "viewer/link/channel_lock.h"
#include "viewer/link/command_block.h"
#include "viewer/link/command_channel.h"
#include "viewer/link/named_event.h"
#include "viewer/link/object_names.h"
#include "viewer/link/shared_memory.h"
#include "viewer/platform/notifier.h"

namespace kvo::fuzz {

namespace {

constexpr uint32_t kMemoryBase = 0x20000000;
constexpr uint32_t kMemorySize = 0x1000;
constexpr uint32_t kAnswerWaitMs = 2000;

class QuietNotifier : public Notifier {
  public:
    void Show(const std::string&) override {}
};

// The commands a server acknowledges when their block is pending.
bool ServerAnswers(const CommandHeader& header) {
    if (header.status != kStatusPending)
        return false;
    return (header.command >= kCommandReadMemory && header.command <= kCommandStopClient) ||
           header.command == kCommandPing;
}

class ChannelRig {
  public:
    ChannelRig()
        : suffix_("FuzzBlock" + std::to_string(::getpid())),
          mutexName_("FuzzBlockMutex" + std::to_string(::getpid())) {
        target_.AddMemory(kMemoryBase, kMemorySize);
        target_.DefineSymbol("kvo_Version", kMemoryBase + 0x10);
        target_.DefineSymbol("kvo_zero_address", 0);
        if (!StartServer())
            return;
        std::string error;
        std::shared_ptr<ChannelLock> lock = ChannelLock::Open(mutexName_, &error);
        const std::string requestName = ChannelObjectName(suffix_ + kRequestEvent2);
        ready_ = lock && block_.Create(suffix_ + kShareMem1, kCommandBlockSize, lock, &error) &&
                 request_.Open(requestName, &error) &&
                 ack_.Open(ChannelObjectName(suffix_ + kAckEvent1), &error);
        // A second handle on the server's wake-up, to see when it was taken.
        requestCount_ = ::sem_open(requestName.c_str(), 0);
        ready_ = ready_ && requestCount_ != SEM_FAILED;
    }

    ~ChannelRig() {
        StopServer();
        if (requestCount_ != SEM_FAILED)
            ::sem_close(requestCount_);
        ack_.Close();
        request_.Close();
        block_.Close();
        RemoveChannelObjects(suffix_);
        RemoveChannelLock(mutexName_);
    }
    ChannelRig(const ChannelRig&) = delete;
    ChannelRig& operator=(const ChannelRig&) = delete;

    // Leaves the block for the server, wakes it and waits until it is done.
    void Deliver(const uint8_t* data, std::size_t size) {
        if (!ready_)
            return;
        uint8_t* view = block_.View();
        const std::size_t n = std::min<std::size_t>(size, kCommandBlockSize);
        ack_.Reset();
        if (n > 0)
            std::memcpy(view, data, n);
        std::memset(view + n, 0, kCommandBlockSize - n);
        const CommandHeader header = ReadCommandHeader(view);
        request_.Signal();
        if (ServerAnswers(header)) {
            ack_.WaitFor(kAnswerWaitMs);
            return;
        }
        WaitUntilTaken();
        if (header.status == kStatusPending && header.command == kCommandStopServer) {
            // That ended the server's loop; the next input needs a new server.
            StopServer();
            ready_ = StartServer();
        }
    }

  private:
    bool StartServer() {
        ChannelOptions options;
        options.suffix = suffix_;
        options.mutexName = mutexName_;
        options.role = LinkRole::kServer;
        options.notifier = &notifier_;
        options.target = &target_;
        options.stopPauseMs = 0;
        server_ = std::make_unique<CommandChannel>(options);
        if (!server_->Initialise())
            return false;
        loop_ = std::thread([this] { server_->MainLoop(); });
        return true;
    }

    void StopServer() {
        if (!server_)
            return;
        server_->RequestStop();
        if (loop_.joinable())
            loop_.join();
        server_.reset();
    }

    // A block the server does not answer is done with once it has taken the
    // wake-up: it reads the header first thing.
    void WaitUntilTaken() {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
        int value = 1;
        while (::sem_getvalue(requestCount_, &value) == 0 && value > 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    }

    std::string suffix_;
    std::string mutexName_;
    QuietNotifier notifier_;
    SimulatedTarget target_;
    std::unique_ptr<CommandChannel> server_;
    std::thread loop_;
    CSharedMemory block_;
    NamedEvent request_;
    NamedEvent ack_;
    sem_t* requestCount_ = SEM_FAILED;
    bool ready_ = false;
};

}  // namespace

int CommandBlockEntry(const uint8_t* data, std::size_t size) {
    static ChannelRig rig;
    rig.Deliver(data, size);
    return 0;
}

}  // namespace kvo::fuzz
