// Feeds the bytes to the window bus as one datagram: any process of the user
// may send a window anything. Parsed directly and received by a real window.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/entries/fuzz_entries.h"
#include "fuzz/entries/scratch_folder.h"
#include "viewer/app/registered_messages.h"
#include "viewer/platform/bus_message.h"
#include "viewer/platform/message_registry.h"
#include "viewer/platform/window_bus.h"

namespace kvo::fuzz {

namespace {

// A window on a private bus, and a socket posting raw datagrams to it.
class BusRig {
  public:
    BusRig() : folder_("bus"), bus_(folder_.Path() + "/windows", registry_) {
        for (const char* name :
             {kUwmStartingUp, kUwmShuttingDown, kUwmRefresh, kUwmShutdown, kUwmRudOptionChg})
            registry_.Register(name);
        window_ = bus_.RegisterWindow("Fuzz window");
        sender_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (!window_ || sender_ < 0)
            return;
        const std::string path = bus_.Directory() + "/" + window_->Name() + ".sock";
        if (path.size() >= sizeof address_.sun_path)
            return;
        address_.sun_family = AF_UNIX;
        std::memcpy(address_.sun_path, path.c_str(), path.size() + 1);
        ready_ = true;
    }
    ~BusRig() {
        if (sender_ >= 0)
            ::close(sender_);
    }
    BusRig(const BusRig&) = delete;
    BusRig& operator=(const BusRig&) = delete;

    const MessageRegistry& Registry() const { return registry_; }

    // The messages the window took from the datagram.
    std::optional<std::vector<BusMessage>> Deliver(const uint8_t* data, std::size_t size) {
        if (!ready_)
            return std::nullopt;
        if (::sendto(sender_, data, size, 0, reinterpret_cast<const sockaddr*>(&address_),
                     sizeof address_) < 0)
            return std::nullopt;  // e.g. larger than a datagram may be
        return window_->ReadPending();
    }

  private:
    ScratchFolder folder_;
    MessageRegistry registry_;
    WindowBus bus_;
    std::unique_ptr<BusWindow> window_;
    int sender_ = -1;
    sockaddr_un address_{};
    bool ready_ = false;
};

}  // namespace

int BusMessageEntry(const uint8_t* data, std::size_t size) {
    static BusRig rig;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<BusMessage> parsed = ParseBusMessage(text, rig.Registry());
    if (parsed) {
        // A message read is one that can be sent on unchanged.
        const std::optional<std::string> again = FormatBusMessage(*parsed, rig.Registry());
        if (!again || ParseBusMessage(*again, rig.Registry()) != parsed)
            std::abort();
    }
    // The window takes exactly what the parser accepts.
    const std::optional<std::vector<BusMessage>> received = rig.Deliver(data, size);
    if (received) {
        const bool same =
            parsed ? received->size() == 1 && received->front() == *parsed : received->empty();
        if (!same)
            std::abort();
    }
    return 0;
}

}  // namespace kvo::fuzz
