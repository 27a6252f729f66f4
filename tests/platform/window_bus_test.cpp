/*
 * Tests WindowBus, which lets windows of any process find each other by title and post small
 * messages. A registered window shows up in the bus folder as a bound Unix datagram socket
 * "<name>.sock" next to a "<name>.title" file, where the name starts with the process id.
 * FindWindows matches by part of the title and Post sends a datagram to the socket.
 * MessageRegistry numbers are turned back into names so the receiver maps them through its own
 * registry. The tests also cover folder privacy, removal of stale pairs, full queues and datagrams
 * the reader drops. Each fixture test gets its own folder from mkdtemp.
 */
#include "viewer/platform/window_bus.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kvo {
namespace {

namespace fs = std::filesystem;

// A registered message name shared by the fixture and by the child process in the cross-process
// test.
const char kRefresh[] = "UWM_REFRESH-{4E7F6EC1-6ADC-11d3-BC36-006067709675}";

// A fresh private folder per test; the bus folder lies inside it.
class WindowBusTest : public ::testing::Test {
  protected:
    // Registers the shared name so that each fixture test has its number in refresh_.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bus-test-XXXXXX").string();
        // mkdtemp replaces the X's inside `pattern` in place, which is why it gets the string's
        // writable buffer.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        refresh_ = registry_.Register(kRefresh);
    }
    // Removes sockets, title files and the bus folder left by the test.
    void TearDown() override { fs::remove_all(root_); }

    // Only the path is returned; creating the folder is left to the bus.
    std::string BusDir() const { return (root_ / "tracelens-windows").string(); }
    bool Exists(const std::string& name) const { return fs::exists(fs::path(BusDir()) / name); }

    fs::path root_;
    MessageRegistry registry_;
    uint32_t refresh_ = 0;
};

// Waits (bounded) until the descriptor is readable.
bool WaitReadable(int fd, int timeoutMs = 10000) {
    pollfd p{fd, POLLIN, 0};
    // A timeout gives 0 and an error gives -1, and both count as not readable.
    return ::poll(&p, 1, timeoutMs) == 1;
}

// DefaultWindowBusDirectory uses XDG_RUNTIME_DIR only when it holds an absolute path. A relative,
// empty or unset value falls back to a folder under /tmp named with the effective user id.
TEST(WindowBusDirectory, FollowsTheRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> restore =
        saved ? std::optional<std::string>(saved) : std::nullopt;
    const std::string fallback = "/tmp/tracelens-windows-" + std::to_string(::geteuid());

    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(DefaultWindowBusDirectory(), "/run/user/4242/tracelens-windows");
    ::setenv("XDG_RUNTIME_DIR", "relative/dir", 1);
    EXPECT_EQ(DefaultWindowBusDirectory(), fallback);
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    EXPECT_EQ(DefaultWindowBusDirectory(), fallback);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(DefaultWindowBusDirectory(), fallback);

    // Puts back the caller's value; if there was none, the variable stays unset from the step
    // above.
    if (restore)
        ::setenv("XDG_RUNTIME_DIR", restore->c_str(), 1);
}

TEST_F(WindowBusTest, CreatesAPrivateFolder) {
    WindowBus bus(BusDir(), registry_);
    // Open creates the folder itself when it is missing.
    ASSERT_TRUE(bus.Open());
    struct stat st {};
    // lstat reads the entry itself, so a link to a folder would not pass as the folder.
    ASSERT_EQ(::lstat(BusDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(bus.Open());  // an existing private folder is fine
}

TEST_F(WindowBusTest, RefusesFoldersThatAreNotOursWithAMessage) {
    const std::string target = (root_ / "real").string();
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), BusDir().c_str()), 0);
    const std::string file = (root_ / "file").string();
    std::ofstream(file) << "x";
    // Refused: a link to a private folder, and a plain file. When the test runs as root, a folder
    // handed to another user id is refused as well.
    std::vector<std::string> refused = {BusDir(), file};
    if (::geteuid() == 0) {  // only root can hand a folder to someone else
        const std::string foreign = (root_ / "foreign").string();
        ASSERT_EQ(::mkdir(foreign.c_str(), 0755), 0);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
        refused.push_back(foreign);
    }
    for (const std::string& folder : refused) {
        WindowBus bus(folder, registry_);
        std::string error;
        EXPECT_FALSE(bus.Open(&error)) << folder;
        EXPECT_EQ(error, "TracelensError: the window bus folder " + folder +
                             " is not a private folder of this user; windows cannot be "
                             "registered or reached");
        // After a refused Open the bus does nothing. It registers no window, finds none, and fails
        // a post with kFailed rather than kNoListener.
        EXPECT_EQ(bus.RegisterWindow("Tracelens Live"), nullptr);
        EXPECT_TRUE(bus.FindWindows("").empty());
        EXPECT_EQ(bus.Post("1-1", {1034, 0, 0}), PostResult::kFailed);
    }
}

// A folder of ours that others may enter (made by hand, or under another
// umask) is made private again, also under windows already registered, so
// they stay findable and reachable.
TEST_F(WindowBusTest, OurFolderWithALooseModeIsMadePrivate) {
    // mkdir's mode is cut by the umask, so chmod sets the loose mode 0755 exactly.
    ASSERT_EQ(::mkdir(BusDir().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(BusDir().c_str(), 0755), 0);
    WindowBus bus(BusDir(), registry_);
    std::string error;
    EXPECT_TRUE(bus.Open(&error)) << error;
    struct stat st {};
    ASSERT_EQ(::lstat(BusDir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    auto window = bus.RegisterWindow("Tracelens Live");
    ASSERT_NE(window, nullptr);
    // The folder is loosened again after a window is registered, to check that finding and posting
    // still work.
    ASSERT_EQ(::chmod(BusDir().c_str(), 0755), 0);
    EXPECT_EQ(bus.FindWindows("Tracelens"), std::vector<std::string>{window->Name()});
    ASSERT_EQ(::chmod(BusDir().c_str(), 0775), 0);
    EXPECT_EQ(bus.Post(window->Name(), {1034, 0, 0}), PostResult::kSent);
    ASSERT_EQ(::lstat(BusDir().c_str(), &st), 0);
    // The Post above made the folder private again before sending.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(WaitReadable(window->Fd()));
    EXPECT_EQ(window->ReadPending().size(), 1u);
}

TEST_F(WindowBusTest, WindowIsFindableWhileItLives) {
    WindowBus bus(BusDir(), registry_);
    std::string name;
    {
        auto live = bus.RegisterWindow("Tracelens Live");
        ASSERT_NE(live, nullptr);
        name = live->Name();
        // The name is the process id, a dash, and whatever the bus appends after it.
        EXPECT_EQ(name, std::to_string(::getpid()) + "-" + name.substr(name.find('-') + 1));
        struct stat st {};
        ASSERT_EQ(::lstat((BusDir() + "/" + name + ".sock").c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        std::ifstream titleFile(BusDir() + "/" + name + ".title");
        std::string title((std::istreambuf_iterator<char>(titleFile)), {});
        EXPECT_EQ(title, "Tracelens Live");
        EXPECT_EQ(bus.FindWindow("Live"), std::optional<std::string>(name));
        EXPECT_EQ(bus.FindWindow("Tracelens Event Buffer"), std::nullopt);

        // Renaming rewrites the title file. The old title then no longer matches, and no
        // ".title.tmp" file is left behind.
        EXPECT_TRUE(live->SetTitle("Tracelens Event Buffer   (v5.2.0.035)"));
        EXPECT_EQ(bus.FindWindow("Tracelens Live"), std::nullopt);
        EXPECT_EQ(bus.FindWindow("Event Buffer"), std::optional<std::string>(name));
        EXPECT_FALSE(Exists(name + ".title.tmp"));
    }
    // Destroying the window removes both of its files, so it can no longer be found.
    EXPECT_FALSE(Exists(name + ".sock"));
    EXPECT_FALSE(Exists(name + ".title"));
    EXPECT_EQ(bus.FindWindow("Event Buffer"), std::nullopt);
}

TEST_F(WindowBusTest, FindsInFileNameOrderAndIgnoresOtherFiles) {
    WindowBus bus(BusDir(), registry_);
    ASSERT_TRUE(bus.Open());
    // Only names of the form "<digits>-<digits>.title" count. "3-1.title.tmp", "notes.title" and
    // "-1.title" are ignored although their titles match.
    for (const auto& [file, title] : std::initializer_list<std::pair<const char*, const char*>>{
             {"20-1.title", "Memory Map Overview B"},
             {"100-1.title", "Memory Map Overview A"},
             {"3-1.title.tmp", "Memory Map Overview tmp"},
             {"notes.title", "Memory Map Overview notes"},
             {"-1.title", "Memory Map Overview"},
         }) {
        std::ofstream(BusDir() + "/" + file) << title;
    }
    // A link named like a title file is not followed.
    ASSERT_EQ(::symlink((BusDir() + "/20-1.title").c_str(), (BusDir() + "/1-1.title").c_str()), 0);
    // Names compare as strings, so "100-1" comes before "20-1" because '1' < '2'.
    EXPECT_EQ(bus.FindWindows("Memory Map Overview"), (std::vector<std::string>{"100-1", "20-1"}));
}

TEST_F(WindowBusTest, DeliversRegisteredAndPlainMessages) {
    WindowBus bus(BusDir(), registry_);
    auto window = bus.RegisterWindow("Tracelens Graphical Analysis Tool   (v5.2.0.035)");
    ASSERT_NE(window, nullptr);
    // Reading with nothing queued returns an empty list at once.
    EXPECT_TRUE(window->ReadPending().empty());  // nothing waiting: no blocking

    EXPECT_EQ(bus.Post(window->Name(), {refresh_, 1, 0}), PostResult::kSent);
    EXPECT_TRUE(bus.PostToTitle("Graphical Analysis", {1034, 0, 0}));
    // The second value is signed and arrives negative.
    EXPECT_EQ(bus.Post(window->Name(), {1298, 7, -119}), PostResult::kSent);
    ASSERT_TRUE(WaitReadable(window->Fd()));
    // Registered and plain numbers arrive mixed, in the order they were posted.
    EXPECT_EQ(window->ReadPending(),
              (std::vector<BusMessage>{{refresh_, 1, 0}, {1034, 0, 0}, {1298, 7, -119}}));
    EXPECT_EQ(window->DroppedCount(), 0u);
}

TEST_F(WindowBusTest, RefusesBadNamesAndUnknownMessages) {
    WindowBus bus(BusDir(), registry_);
    auto window = bus.RegisterWindow("Tracelens Live");
    ASSERT_NE(window, nullptr);
    // These names fail before any send. They are empty, carry path parts, lack the dash, have a
    // non-digit process part, or carry a suffix.
    for (const char* bad : {"", "../x", "1-1/../../y", "12", "a-1", "1-1.sock"}) {
        EXPECT_EQ(bus.Post(bad, {1034, 0, 0}), PostResult::kFailed) << bad;
    }
    // 0xC999 was never handed out by registry_, and posting it fails instead of being sent.
    EXPECT_EQ(bus.Post(window->Name(), {0xC999, 0, 0}), PostResult::kFailed);
    EXPECT_FALSE(bus.PostToTitle("No Such Window", {1034, 0, 0}));
}

TEST_F(WindowBusTest, PostToAWindowWithoutListenerRemovesTheStalePair) {
    WindowBus bus(BusDir(), registry_);
    ASSERT_TRUE(bus.Open());
    // A window of a process that died: socket file left bound to nothing.
    {
        // Binding creates the socket file, and closing the descriptor leaves that file with no
        // reader, as after a crash.
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = BusDir() + "/1-1.sock";
        // `address` is zeroed, and copying at most size-1 bytes keeps the path terminated.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        std::ofstream(BusDir() + "/1-1.title") << "Tracelens Live";
    }
    std::ofstream(BusDir() + "/1-2.title") << "Tracelens Live";  // title without socket
    auto live = bus.RegisterWindow("Tracelens Live");
    ASSERT_NE(live, nullptr);
    // Both stale entries still match by title until a post reaches them.
    ASSERT_EQ(bus.FindWindows("Tracelens Live").size(), 3u);

    // The post goes to every matching window. It succeeds because the live one receives it, and
    // the pairs with no listener are deleted on the way.
    EXPECT_TRUE(bus.PostToTitle("Tracelens Live", {refresh_, 0, 119}));
    EXPECT_FALSE(Exists("1-1.sock"));
    EXPECT_FALSE(Exists("1-1.title"));
    EXPECT_FALSE(Exists("1-2.title"));
    EXPECT_EQ(bus.FindWindows("Tracelens Live"), (std::vector<std::string>{live->Name()}));
    ASSERT_TRUE(WaitReadable(live->Fd()));
    EXPECT_EQ(live->ReadPending(), (std::vector<BusMessage>{{refresh_, 0, 119}}));
    // With the socket file gone, posting to that name reports kNoListener.
    EXPECT_EQ(bus.Post("1-1", {1034, 0, 0}), PostResult::kNoListener);
}

TEST_F(WindowBusTest, FullQueueDropsThePostButKeepsTheWindow) {
    WindowBus bus(BusDir(), registry_);
    auto window = bus.RegisterWindow("Tracelens Live");
    ASSERT_NE(window, nullptr);
    bool busy = false;
    // Posts until the receiver's queue is full, bounded at 100000 tries. A full queue shows as
    // kBusy and never as kNoListener.
    for (int i = 0; i < 100000 && !busy; ++i) {
        const PostResult result = bus.Post(window->Name(), {1034, 0, 0});
        ASSERT_NE(result, PostResult::kNoListener);
        busy = result == PostResult::kBusy;
    }
    EXPECT_TRUE(busy);
    // A busy window is kept on the bus, unlike one with no listener.
    EXPECT_EQ(bus.FindWindow("Tracelens Live"), std::optional<std::string>(window->Name()));
    // Reading is bounded per call and drains the queue over several calls.
    EXPECT_EQ(window->ReadPending(2).size(), 2u);
    std::size_t total = 2;
    // Bounded drain that stops at the first empty read.
    for (int i = 0; i < 100000; ++i) {
        const std::size_t got = window->ReadPending().size();
        if (got == 0)
            break;
        total += got;
    }
    EXPECT_GT(total, 2u);
}

TEST_F(WindowBusTest, DropsMalformedDatagramsAndKeepsReading) {
    WindowBus bus(BusDir(), registry_);
    auto window = bus.RegisterWindow("Tracelens Live");
    ASSERT_NE(window, nullptr);
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = BusDir() + "/" + window->Name() + ".sock";
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The bad datagrams are an unknown text, a plain message with one value too many, a name
    // missing from registry_, and an oversized one. Only "#1034 4 5" is well formed and gives
    // {1034, 4, 5}.
    const std::string datagrams[] = {"garbage", "#1034 1 2 3", "UWM_OTHER 0 0",
                                     std::string(2000, '#'), "#1034 4 5"};
    for (const std::string& d : datagrams) {
        ASSERT_EQ(::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&address),
                           sizeof address),
                  static_cast<ssize_t>(d.size()));
    }
    // A well-formed text that carries a descriptor is not a bus message.
    {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        char text[] = "#1034 6 7";
        iovec io{text, sizeof text - 1};
        // Aligned and sized by CMSG_SPACE so that one descriptor fits in the control header.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr header{};
        header.msg_name = &address;
        header.msg_namelen = sizeof address;
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        // Sends the pipe's read end along with the text.
        std::memcpy(CMSG_DATA(c), &pipeFds[0], sizeof(int));
        ASSERT_EQ(::sendmsg(fd, &header, 0), static_cast<ssize_t>(sizeof text - 1));
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
    }
    ::close(fd);
    ASSERT_TRUE(WaitReadable(window->Fd()));
    EXPECT_EQ(window->ReadPending(), (std::vector<BusMessage>{{1034, 4, 5}}));
    // Five drops: the four bad texts plus the message that carried a descriptor.
    EXPECT_EQ(window->DroppedCount(), 5u);
}

// The receiver is another process with its own registry, in which the same
// name has another number: only the name travels.
TEST_F(WindowBusTest, AnotherProcessReceivesAPostedMessage) {
    int ready[2];
    int result[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(result), 0);
    const std::string dir = BusDir();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child registers another name first, so its number for kRefresh differs from the
    // parent's.
    if (child == 0) {
        ::close(ready[0]);
        ::close(result[0]);
        int status = 1;
        {
            MessageRegistry own;
            own.Register("UWM_STARTINGUP-{4E7F6EC1-6ADC-11d3-BC36-006067709675}");
            const uint32_t refresh = own.Register(kRefresh);
            auto window = WindowBus(dir, own).RegisterWindow("Tracelens Live child");
            // Tells the parent whether registration worked. Posting before the window exists would
            // find nothing.
            const char go = window ? 'r' : 'f';
            if (::write(ready[1], &go, 1) == 1 && window) {
                pollfd p{window->Fd(), POLLIN, 0};
                if (::poll(&p, 1, 10000) == 1) {
                    const std::vector<BusMessage> got = window->ReadPending();
                    const bool ok = got.size() == 1 && got[0] == BusMessage{refresh, 2, 119};
                    // Status 0 means the right message arrived, 2 a wrong one, 3 none within ten
                    // seconds, and 1 no window or a failed write.
                    status = ok ? 0 : 2;
                } else {
                    status = 3;
                }
            }
        }
        const char code = static_cast<char>('0' + status);
        // Reports the status over the pipe as a digit.
        [[maybe_unused]] const ssize_t n = ::write(result[1], &code, 1);
        ::_exit(status);
    }
    ::close(ready[1]);
    ::close(result[1]);
    char go = 0;
    ASSERT_TRUE(WaitReadable(ready[0]));
    ASSERT_EQ(::read(ready[0], &go, 1), 1);
    ASSERT_EQ(go, 'r');

    MessageRegistry mine;
    mine.Register(kRefresh);  // a different number from the child's
    WindowBus bus(dir, mine);
    // The parent posts with its own number for the name. The child must see its own number after
    // the name is looked up again.
    EXPECT_TRUE(bus.PostToTitle("Tracelens Live child", {mine.Find(kRefresh).value(), 2, 119}));

    char code = 'x';
    ASSERT_TRUE(WaitReadable(result[0], 20000));
    ASSERT_EQ(::read(result[0], &code, 1), 1);
    int status = 0;
    // Reaps the child so its exit status can be checked.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(ready[0]);
    ::close(result[0]);
    EXPECT_EQ(code, '0');
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child's window unregistered when it ended.
    EXPECT_TRUE(bus.FindWindows("Tracelens Live child").empty());
}

}  // namespace
}  // namespace kvo
