// The substitute plug-in (kvotool serve) as a viewer meets it: a separate
// program serving a simulated target of the chosen kernel release.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link_test_support.h"
#include "viewer/link/command_block.h"
#include "viewer/link/link_thread.h"
#include "viewer/link/object_names.h"

namespace kvo {
namespace {

const std::string kKvotool = std::string(KVO_BINARY_DIR) + "/tools/kvotool/kvotool";

bool KvotoolBuilt() {
    struct stat st {};
    return stat(kKvotool.c_str(), &st) == 0;
}

// Starts `kvotool serve ARGS` on the names' channel, its standard error
// going to `errPath` (when given).
pid_t StartServe(const test::PrivateNames& names,
                 std::vector<std::string> args,
                 const std::string& errPath = {}) {
    const std::vector<std::string> channel = {"kvotool",      "serve",   "--suffix",
                                              names.Suffix(), "--mutex", names.MutexName()};
    args.insert(args.begin(), channel.begin(), channel.end());
    const pid_t pid = fork();
    if (pid == 0) {
        if (!errPath.empty()) {
            const int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd >= 0)
                dup2(fd, STDERR_FILENO);
        }
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(kKvotool.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits (bounded) for the process to end, killing it when it does not.
int WaitForExit(pid_t pid, uint32_t timeoutMs) {
    int status = 0;
    if (!test::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return status;
}

TEST(ServeCommand, ServesTheChosenKernelVersionUntilTheViewerStops) {
    if (!KvotoolBuilt())
        GTEST_SKIP() << "kvotool not built";
    test::PrivateNames names;
    test::LockedNotifier notifier;
    StartLink(names.Options(LinkRole::kClient, &notifier));

    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(kKvotool.c_str(), "kvotool", "serve", "--version", "4.4.1", "--suffix",
              names.Suffix().c_str(), "--mutex", names.MutexName().c_str(), "--once", "--seconds",
              "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    EXPECT_TRUE(test::WaitUntil([] { return IsProcessCommWorking(); }, 10000));

    std::shared_ptr<CommandChannel> channel = CurrentChannel();
    ASSERT_TRUE(channel);
    uint32_t address = 0;
    ASSERT_TRUE(channel->RequestSymbol("kvo_Version", &address, 1000));
    uint8_t bytes[4] = {};
    ASSERT_TRUE(channel->RequestData(bytes, false, address, 4, 1000));
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 0x441);
    channel.reset();

    StopLink();  // the stop notice ends a --once server
    int status = 0;
    const bool exited =
        test::WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
    if (!exited) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(exited);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The viewer's stop notice makes the server re-create its link; a viewer that
// keeps sending requests meanwhile holds the channel lock almost all the time
// (each unanswered request for its whole time-out), and the server must still
// get it in turn and serve again.
TEST(ServeCommand, KeepsServingWhenRequestsArriveWhileItReopensTheLink) {
    if (!KvotoolBuilt())
        GTEST_SKIP() << "kvotool not built";
    test::PrivateNames names;
    test::LockedNotifier notifier;
    StartLink(names.Options(LinkRole::kClient, &notifier));
    const pid_t pid = StartServe(names, {"--version", "5.2", "--seconds", "60"});
    ASSERT_GE(pid, 0);
    ASSERT_TRUE(test::WaitUntil([] { return IsProcessCommWorking(); }, 10000));

    std::shared_ptr<CommandChannel> channel = CurrentChannel();
    ASSERT_TRUE(channel);
    channel->SendCommand(kCommandStopServer, 0);
    // Nothing answers the stop notice: a pause lets the server read it before
    // the next request takes the block.
    usleep(20000);
    uint8_t bytes[4] = {};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < end)
        channel->RequestData(bytes, false, 0x100, 4, 300);
    channel.reset();

    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the server ended, status " << status;
    EXPECT_TRUE(test::WaitUntil([] { return IsProcessCommWorking(); }, 10000));
    StopLink();
    kill(pid, SIGTERM);
    WaitForExit(pid, 10000);
}

// A semaphore file too short for a semaphore (left by a crash) ends the
// server with the allocation message, not with a bus error.
TEST(ServeCommand, ShortSemaphoreFileIsRefusedWithAMessage) {
    if (!KvotoolBuilt())
        GTEST_SKIP() << "kvotool not built";
    test::PrivateNames names;
    const std::string path = SemaphoreFilePath(ChannelObjectName(names.Suffix() + kRequestEvent2));
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << path;
    close(fd);
    const std::string errPath = "/tmp/kvo-serve-err-" + names.Suffix();
    const pid_t pid = StartServe(names, {"--seconds", "5"}, errPath);
    ASSERT_GE(pid, 0);
    const int status = WaitForExit(pid, 20000);
    std::stringstream err;
    err << std::ifstream(errPath).rdbuf();
    unlink(errPath.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.str().find("TracelensError: Unable to allocate shared memory"), std::string::npos)
        << err.str();
}

}  // namespace
}  // namespace kvo
