#pragma once
// Finding top-level windows of any process by title and posting messages to
// them, over a private folder of Unix datagram sockets:
//
//   <folder>/<pid>-<n>.sock   the window's bound datagram socket
//   <folder>/<pid>-<n>.title  its title (written to a temporary name, renamed)
//
// The folder is $XDG_RUNTIME_DIR/tracelens-windows, else
// /tmp/tracelens-windows-<uid>, mode 0700 and owned by the user; a folder of
// the user with a looser mode is made private, any other folder is refused. A post is one
// non-blocking datagram that is never waited for (see bus_message.h); a post that finds no listener
// removes the stale pair. Receivers take datagrams only from the same user (checked through the
// sender's credentials) and drop malformed ones.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/platform/bus_message.h"
#include "viewer/platform/message_registry.h"

namespace kvo {

// The folder named by the environment, as above.
std::string DefaultWindowBusDirectory();

enum class PostResult : uint8_t {
    kSent,
    kNoListener,  // nobody bound the socket; the stale pair was removed
    kBusy,        // the receiver's queue is full; the message is dropped
    kFailed,      // bad window name, unsafe folder, unknown message, other error
};

// A findable window: its socket and title file live as long as this object.
// Reading the socket gives the messages posted to the window.
class BusWindow {
  public:
    ~BusWindow();
    BusWindow(const BusWindow&) = delete;
    BusWindow& operator=(const BusWindow&) = delete;

    // "<pid>-<n>", the name peers post to.
    const std::string& Name() const { return name_; }
    // The socket to watch for readability.
    int Fd() const { return fd_; }
    // Rewrites the title file; false when it could not be written.
    bool SetTitle(std::string_view title);

    // Takes up to maxCount waiting datagrams without blocking and returns the
    // valid messages among them, in arrival order.
    std::vector<BusMessage> ReadPending(std::size_t maxCount = 64);

    // Datagrams dropped so far (malformed, unknown name, other user).
    std::size_t DroppedCount() const { return dropped_; }

  private:
    friend class WindowBus;
    BusWindow(std::string directory, std::string name, int fd, const MessageRegistry& registry);

    std::string directory_;
    std::string name_;
    int fd_ = -1;
    const MessageRegistry& registry_;
    std::size_t dropped_ = 0;
};

// The bus as seen from one process. The registry must outlive the bus and
// every window registered through it.
class WindowBus {
  public:
    explicit WindowBus(std::string directory = DefaultWindowBusDirectory(),
                       const MessageRegistry& registry = ProcessMessageRegistry());

    const std::string& Directory() const { return directory_; }

    // Creates the folder when missing and makes a folder of ours that others
    // may enter private again (finding and posting do the same). False, with
    // a message in `error`, when it cannot be created or is not a folder of
    // this user (then nothing else works either).
    bool Open(std::string* error = nullptr) const;

    // Makes a window with this title findable; null on failure.
    std::unique_ptr<BusWindow> RegisterWindow(std::string_view title) const;

    // The names of the windows whose title contains `titlePart`, in the order
    // of their file names.
    std::vector<std::string> FindWindows(std::string_view titlePart) const;
    // The first of those.
    std::optional<std::string> FindWindow(std::string_view titlePart) const;

    PostResult Post(const std::string& window, const BusMessage& message) const;
    // Posts to the first window with the title that still listens (stale ones
    // on the way are removed); false when none took it.
    bool PostToTitle(std::string_view titlePart, const BusMessage& message) const;

  private:
    std::string directory_;
    const MessageRegistry& registry_;
};

}  // namespace kvo
