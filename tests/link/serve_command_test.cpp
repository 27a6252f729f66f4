// The substitute plug-in (kvotool serve) as a viewer meets it: a separate
// program serving a simulated target of the chosen kernel release.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "link_test_support.h"
#include "viewer/link/link_thread.h"

namespace kvo {
namespace {

const std::string kKvotool = std::string(KVO_BINARY_DIR) + "/tools/kvotool/kvotool";

TEST(ServeCommand, ServesTheChosenKernelVersionUntilTheViewerStops) {
    struct stat st {};
    if (stat(kKvotool.c_str(), &st) != 0)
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

}  // namespace
}  // namespace kvo
