/*
 * Implements the window bus over a per-user folder. RegisterWindow binds a datagram socket
 * "<pid>-<n>.sock" and writes a matching "<pid>-<n>.title". FindWindows lists the title files and
 * matches their contents, and Post sends one datagram to a named socket. Open, RegisterWindow,
 * FindWindows and Post first check or restore the folder's privacy through MakePrivateDirectory. A
 * BusWindow owns its socket and removes both files when destroyed; its ReadPending keeps only
 * datagrams from the same user, without passed descriptors, that parse against the shared
 * MessageRegistry.
 */
#include "viewer/platform/window_bus.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kvo {

namespace {

// Titles are cut to this many bytes when written and read back into a buffer of this size, so a
// reader never gets less than a writer could write.
constexpr std::size_t kMaxTitleBytes = 4096;
// Bounds a folder listing, whatever else is in the folder.
constexpr std::size_t kMaxListedEntries = 4096;
constexpr std::string_view kTitleSuffix = ".title";
constexpr std::string_view kSocketSuffix = ".sock";

// Closes a descriptor when it goes out of scope.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : fd_(fd) {}
    ~UniqueFd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor over without closing it, after which the destructor does nothing; used
    // when ownership passes to a BusWindow or when close must be checked.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

  private:
    int fd_;
};

bool AllDigits(std::string_view text, std::size_t maxLength) {
    if (text.empty() || text.size() > maxLength)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "<pid>-<n>", both decimal.
bool IsWindowName(std::string_view name) {
    // Splits at the first dash, so "12-3-4" fails because its second part holds a dash; only
    // digits and one dash pass, so a name given to Post cannot reach outside the folder.
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos)
        return false;
    return AllDigits(name.substr(0, dash), 20) && AllDigits(name.substr(dash + 1), 20);
}

// A folder that exists, is no symbolic link, belongs to us and is open to
// nobody else.
bool IsPrivateDirectory(const std::string& path) {
    struct stat st {};
    // lstat, not stat, so a symbolic link to a private folder fails S_ISDIR; the 0077 test demands
    // no group or other permission bits at all.
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0;
}

// The folder made private when it is ours but open to others (made by hand,
// or under another umask), so that windows do not silently vanish from the
// bus; a folder of someone else, a link or a file is refused with `error`.
bool MakePrivateDirectory(const std::string& path, std::string* error) {
    if (IsPrivateDirectory(path))
        return true;
    // O_NOFOLLOW and O_DIRECTORY make the open fail on a link or a non-folder; the ownership check
    // and fchmod then act on this one descriptor, so the folder checked is the folder changed.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    const bool ours = fd.Get() >= 0 && ::fstat(fd.Get(), &st) == 0 && S_ISDIR(st.st_mode) &&
                      st.st_uid == ::geteuid();
    if (ours && ::fchmod(fd.Get(), 0700) == 0)
        return true;
    if (error) {
        *error = "TracelensError: the window bus folder " + path +
                 " is not a private folder of this user; windows cannot be registered or "
                 "reached";
    }
    return false;
}

bool FillSocketAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // A path that does not fit is refused rather than shortened, so a very long folder name makes
    // registering and posting fail.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes the title beside its final name and renames it into place, so a
// finder never reads half a title.
bool WriteTitleFile(const std::string& directory, const std::string& name, std::string_view title) {
    if (title.size() > kMaxTitleBytes)
        title = title.substr(0, kMaxTitleBytes);
    const std::string finalPath = directory + "/" + name + std::string(kTitleSuffix);
    // The temporary sits in the same folder so rename replaces the old title in one step; its name
    // ends in ".title.tmp", which FindWindows skips.
    const std::string tempPath = finalPath + ".tmp";
    UniqueFd fd(
        ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.Get() < 0)
        return false;
    const bool written = WriteAll(fd.Get(), title);
    // close is checked because a write error may only show there; on any failure the temporary is
    // removed and an earlier title file stays as it was.
    if (::close(fd.Release()) != 0 || !written ||
        ::rename(tempPath.c_str(), finalPath.c_str()) != 0) {
        ::unlink(tempPath.c_str());
        return false;
    }
    return true;
}

// The title of a window, read without following links and bounded.
std::optional<std::string> ReadTitleFile(const std::string& path) {
    // O_NONBLOCK keeps open from hanging on a FIFO; the S_ISREG check then rejects that and
    // anything else that is not a plain file.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string title(kMaxTitleBytes, '\0');
    std::size_t used = 0;
    while (used < title.size()) {
        const ssize_t got = ::read(fd.Get(), title.data() + used, title.size() - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    title.resize(used);
    return title;
}

// unlink errors are ignored since either file may already be gone; the title goes first so finders
// stop seeing the window before its socket disappears.
void RemovePair(const std::string& directory, const std::string& name) {
    ::unlink((directory + "/" + name + std::string(kTitleSuffix)).c_str());
    ::unlink((directory + "/" + name + std::string(kSocketSuffix)).c_str());
}

// Shared by every WindowBus in the process; fetch_add gives registrations on different threads
// distinct numbers, and the pid in the name tells processes apart.
std::atomic<uint32_t> nextWindowNumber{1};

}  // namespace

// An unset or relative XDG_RUNTIME_DIR is ignored; the /tmp fallback carries the effective uid,
// e.g. uid 1000 gives /tmp/tracelens-windows-1000.
std::string DefaultWindowBusDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return std::string(runtime) + "/tracelens-windows";
    }
    return "/tmp/tracelens-windows-" + std::to_string(::geteuid());
}

// ---------------------------------------------------------------- BusWindow

BusWindow::BusWindow(std::string directory,
                     std::string name,
                     int fd,
                     const MessageRegistry& registry)
    : directory_(std::move(directory)), name_(std::move(name)), fd_(fd), registry_(registry) {}

BusWindow::~BusWindow() {
    // Title first, so nobody finds a window whose socket is already gone.
    RemovePair(directory_, name_);
    if (fd_ >= 0)
        ::close(fd_);
}

bool BusWindow::SetTitle(std::string_view title) {
    return WriteTitleFile(directory_, name_, title);
}

// Each pass takes at most one datagram; the loop stops after maxCount passes or once recvmsg
// reports nothing waiting, so the caller is never held up.
std::vector<BusMessage> BusWindow::ReadPending(std::size_t maxCount) {
    std::vector<BusMessage> messages;
    // A datagram longer than this buffer comes back with MSG_TRUNC set and is dropped below.
    char buffer[kMaxBusDatagram + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    for (std::size_t i = 0; i < maxCount; ++i) {
        iovec io{buffer, sizeof buffer};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        const ssize_t got = ::recvmsg(fd_, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;  // nothing more waiting, or the socket failed
        }
        bool sameUser = false;
        bool extra = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET)
                continue;
            if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
                sameUser = credentials.uid == ::geteuid();
            } else if (c->cmsg_type == SCM_RIGHTS && c->cmsg_len >= CMSG_LEN(0)) {
                // Descriptors are never part of a message; do not keep them.
                const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                // The record length minus its header, read as whole ints, gives the passed
                // descriptors; each is closed so none stays open in this process.
                for (std::size_t k = 0; k < count; ++k) {
                    int passed = -1;
                    std::memcpy(&passed, CMSG_DATA(c) + k * sizeof(int), sizeof passed);
                    if (passed >= 0)
                        ::close(passed);
                }
                extra = true;
            }
        }
        // A foreign or missing sender uid, passed descriptors, or cut data or control bytes each
        // make the datagram count as dropped.
        if (!sameUser || extra || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
            ++dropped_;
            continue;
        }
        const std::optional<BusMessage> message =
            ParseBusMessage(std::string_view(buffer, static_cast<std::size_t>(got)), registry_);
        if (!message) {
            ++dropped_;
            continue;
        }
        messages.push_back(*message);
    }
    return messages;
}

// ---------------------------------------------------------------- WindowBus

WindowBus::WindowBus(std::string directory, const MessageRegistry& registry)
    : directory_(std::move(directory)), registry_(registry) {}

bool WindowBus::Open(std::string* error) const {
    if (directory_.empty()) {
        if (error)
            *error = "TracelensError: no window bus folder";
        return false;
    }
    // Mode 0700 applies only to a folder mkdir creates; on EEXIST, whether a folder or a file is
    // there, MakePrivateDirectory decides.
    if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) {
            *error = "TracelensError: cannot create the window bus folder " + directory_ + ": " +
                     std::strerror(errno);
        }
        return false;
    }
    return MakePrivateDirectory(directory_, error);
}

// Every registration reopens the folder, so one removed or loosened since the last call is
// recreated or tightened; failures give only null.
std::unique_ptr<BusWindow> WindowBus::RegisterWindow(std::string_view title) const {
    if (!Open())
        return nullptr;
    const std::string name =
        std::to_string(::getpid()) + "-" + std::to_string(nextWindowNumber.fetch_add(1));
    const std::string socketPath = directory_ + "/" + name + std::string(kSocketSuffix);
    sockaddr_un address{};
    if (!FillSocketAddress(socketPath, address))
        return nullptr;

    UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        return nullptr;
    // The sender's credentials come with every datagram, so foreign ones can
    // be told apart.
    const int on = 1;
    if (::setsockopt(fd.Get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        return nullptr;
    // A pair left by an earlier process with the same id is stale.
    RemovePair(directory_, name);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return nullptr;
    }
    ::chmod(socketPath.c_str(), 0600);
    // From here the destructor cleans up.
    std::unique_ptr<BusWindow> window(new BusWindow(directory_, name, fd.Release(), registry_));
    // Returning null here destroys the window, which closes the socket and removes the socket file
    // again.
    if (!window->SetTitle(title))
        return nullptr;
    return window;
}

std::vector<std::string> WindowBus::FindWindows(std::string_view titlePart) const {
    std::vector<std::string> found;
    if (!MakePrivateDirectory(directory_, nullptr))
        return found;
    DIR* dir = ::opendir(directory_.c_str());
    if (dir == nullptr)
        return found;
    std::vector<std::string> names;
    std::size_t listed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (++listed > kMaxListedEntries)
            break;
        const std::string_view file(entry->d_name);
        if (file.size() <= kTitleSuffix.size() || !file.ends_with(kTitleSuffix))
            continue;
        const std::string_view name = file.substr(0, file.size() - kTitleSuffix.size());
        if (IsWindowName(name))
            names.emplace_back(name);
    }
    ::closedir(dir);
    // Sorted as text, so the order is stable across calls but "10-1" comes before "9-1"; readdir
    // itself gives no defined order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::optional<std::string> title =
            ReadTitleFile(directory_ + "/" + name + std::string(kTitleSuffix));
        // A title that cannot be read, say because its window removed it meanwhile, leaves that
        // window out; an empty titlePart matches every readable title.
        if (title && title->find(titlePart) != std::string::npos)
            found.push_back(name);
    }
    return found;
}

std::optional<std::string> WindowBus::FindWindow(std::string_view titlePart) const {
    std::vector<std::string> found = FindWindows(titlePart);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

PostResult WindowBus::Post(const std::string& window, const BusMessage& message) const {
    if (!IsWindowName(window) || !MakePrivateDirectory(directory_, nullptr))
        return PostResult::kFailed;
    const std::optional<std::string> datagram = FormatBusMessage(message, registry_);
    if (!datagram)
        return PostResult::kFailed;
    sockaddr_un address{};
    if (!FillSocketAddress(directory_ + "/" + window + std::string(kSocketSuffix), address)) {
        return PostResult::kFailed;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        return PostResult::kFailed;
    ssize_t sent = -1;
    do {
        // MSG_DONTWAIT turns a full receiver queue into EAGAIN instead of a wait; MSG_NOSIGNAL
        // keeps a failed send from raising SIGPIPE.
        sent = ::sendto(fd.Get(), datagram->data(), datagram->size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (sent < 0 && errno == EINTR);
    if (sent >= 0)
        return PostResult::kSent;
    // ECONNREFUSED (a socket file nobody has bound), ENOENT (no file) and ENOTSOCK (not a socket)
    // all mean nobody listens, so the pair is removed.
    switch (errno) {
        case ECONNREFUSED:
        case ENOENT:
        case ENOTSOCK:
            RemovePair(directory_, window);
            return PostResult::kNoListener;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case ENOBUFS:
            return PostResult::kBusy;
        default:
            return PostResult::kFailed;
    }
}

// Windows are tried in FindWindows order; a stale one is skipped, while a busy or failed one ends
// the search with false without trying later windows.
bool WindowBus::PostToTitle(std::string_view titlePart, const BusMessage& message) const {
    for (const std::string& window : FindWindows(titlePart)) {
        const PostResult result = Post(window, message);
        if (result == PostResult::kSent)
            return true;
        if (result != PostResult::kNoListener)
            return false;
    }
    return false;
}

}  // namespace kvo
