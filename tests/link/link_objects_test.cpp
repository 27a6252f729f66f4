// The channel's operating-system objects: names, events, blocks and the lock.
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include <cstdlib>
#include <cstring>

#include "link_test_support.h"
#include "viewer/link/channel_lock.h"
#include "viewer/link/command_block.h"
#include "viewer/link/named_event.h"
#include "viewer/link/object_names.h"
#include "viewer/link/shared_memory.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

using test::PrivateNames;

TEST(LinkObjectNames, CarryTheUserIdAndTheLockFollowsTheRuntimeFolder) {
    const unsigned uid = geteuid();
    // Every channel object name gets ".<effective uid>" appended; for uid 1000,
    // "/RudProcessShareMem1.1000".
    EXPECT_EQ(ChannelObjectName("RudProcessShareMem1"), StrFormat("/RudProcessShareMem1.%u", uid));
    EXPECT_EQ(SemaphoreFilePath("/RudProcessCommandAckEvent1.7"),
              "/dev/shm/sem.RudProcessCommandAckEvent1.7");

    // XDG_RUNTIME_DIR is saved and restored because setenv changes the whole process environment
    // for later tests; when it was unset before, it is left unset.
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedText = saved ? saved : "";
    setenv("XDG_RUNTIME_DIR", "/tmp", 1);
    // With XDG_RUNTIME_DIR set, the lock file lives there without a uid; without it, the file goes
    // to /tmp with "-<uid>" added to keep users apart.
    EXPECT_EQ(ChannelLockPath(kChannelMutexName), "/tmp/2A4F4F41-2FC1-11D2-8E53-006008A82731.lock");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ChannelLockPath(kChannelMutexName),
              StrFormat("/tmp/2A4F4F41-2FC1-11D2-8E53-006008A82731-%u.lock", uid));
    if (saved)
        setenv("XDG_RUNTIME_DIR", savedText.c_str(), 1);

    const std::string guid = NewGuidText();
    // A GUID text is 36 characters with a dash at index 8, and two calls give different texts.
    ASSERT_EQ(guid.size(), 36u);
    EXPECT_EQ(guid[8], '-');
    EXPECT_NE(guid, NewGuidText());
}

TEST(LinkObjects, EventResetsAutomaticallyAndHoldsOneSignal) {
    PrivateNames names;
    const std::string name = ChannelObjectName(names.Suffix() + kAckEvent1);
    NamedEvent event;
    std::string error;
    ASSERT_TRUE(event.Open(name, &error)) << error;
    EXPECT_TRUE(event.Created());
    EXPECT_FALSE(event.WaitFor(0));
    event.Signal();
    event.Signal();  // an event, not a counter
    EXPECT_TRUE(event.WaitFor(1000));
    // Two signals leave a single pending wake-up, so the second zero-time wait fails.
    EXPECT_FALSE(event.WaitFor(0));

    // A second opener shares the same event.
    NamedEvent other;
    ASSERT_TRUE(other.Open(name, &error)) << error;
    EXPECT_FALSE(other.Created());
    other.Signal();
    EXPECT_TRUE(event.WaitFor(1000));

    // A count left behind by a crashed peer is drained by Reset.
    sem_t* raw = sem_open(name.c_str(), 0);
    // Five raw posts stand in for the count a crashed peer would leave behind; after one Reset, a
    // zero-time wait must still fail.
    ASSERT_NE(raw, SEM_FAILED);
    for (int i = 0; i < 5; ++i)
        sem_post(raw);
    sem_close(raw);
    event.Reset();
    EXPECT_FALSE(event.WaitFor(0));

    struct stat st {};
    // The semaphore file is created with mode 0600 and owned by the effective user.
    ASSERT_EQ(stat(SemaphoreFilePath(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
}

TEST(LinkObjects, BlockIsCreatedOnceAndAStaleShortOneIsGrown) {
    PrivateNames names;
    std::string error;
    std::shared_ptr<ChannelLock> lock = ChannelLock::Open(names.MutexName(), &error);
    ASSERT_TRUE(lock) << error;

    // Left behind half-made: too short for a command block.
    const std::string name = names.Suffix() + kShareMem1;
    const std::string objectName = ChannelObjectName(name);
    // The pre-made object is 100 bytes with mode 0644, which is both too short and too open.
    const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100), 0);
    close(fd);

    CSharedMemory first;
    // Create reuses the existing object (Created is false) and grows it to kCommandBlockSize;
    // writing its last byte works only because of that growth, since an access past the end of the
    // file would fault.
    ASSERT_TRUE(first.Create(name, kCommandBlockSize, lock, &error)) << error;
    EXPECT_FALSE(first.Created());
    first.View()[kCommandBlockSize - 1] = 0xAB;

    CSharedMemory second;
    // A second Create on the same name maps the same memory, so it sees the byte written through
    // first.
    ASSERT_TRUE(second.Create(name, kCommandBlockSize, lock, &error)) << error;
    EXPECT_EQ(second.View()[kCommandBlockSize - 1], 0xAB);

    struct stat st {};
    ASSERT_EQ(stat(("/dev/shm" + objectName).c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kCommandBlockSize));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a loose mode is tightened";

    CSharedMemory unnamed;
    // An empty name gets a fresh 36-character generated name and a new object; the test unlinks it
    // itself because nothing else knows the name.
    ASSERT_TRUE(unnamed.Create("", 64, lock, &error)) << error;
    EXPECT_TRUE(unnamed.Created());
    EXPECT_EQ(unnamed.Name().size(), 36u);
    shm_unlink(ChannelObjectName(unnamed.Name()).c_str());
}

// Only root can hand an object to another user or become one.
class LinkObjectsForeignUser : public ::testing::Test {
  protected:
    void SetUp() override {
        // chown and setuid to another user need root, so without it each test here is skipped.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root to act as another user";
    }
    static constexpr uid_t kOtherUser = 65534;
};

// The block, the event's semaphore file and the lock file are each given to another user in turn,
// and each open must fail.
TEST_F(LinkObjectsForeignUser, ObjectsOwnedBySomeoneElseAreRefused) {
    PrivateNames names;
    std::string error;
    const std::string blockName = names.Suffix() + kShareMem2;
    const int fd = shm_open(ChannelObjectName(blockName).c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchown(fd, kOtherUser, kOtherUser), 0);
    close(fd);
    std::shared_ptr<ChannelLock> lock = ChannelLock::Open(names.MutexName(), &error);
    ASSERT_TRUE(lock);
    CSharedMemory block;
    EXPECT_FALSE(block.Create(blockName, kCommandBlockSize, lock, &error));

    const std::string eventName = ChannelObjectName(names.Suffix() + kRequestEvent1);
    sem_t* sem = sem_open(eventName.c_str(), O_CREAT, 0600, 0);
    ASSERT_NE(sem, SEM_FAILED);
    sem_close(sem);
    ASSERT_EQ(chown(SemaphoreFilePath(eventName).c_str(), kOtherUser, kOtherUser), 0);
    NamedEvent event;
    EXPECT_FALSE(event.Open(eventName, &error));

    const std::string lockPath = ChannelLockPath(names.MutexName());
    ASSERT_EQ(chown(lockPath.c_str(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(ChannelLock::Open(names.MutexName(), &error));
}

TEST_F(LinkObjectsForeignUser, AnotherUserCannotOpenOurObjects) {
    PrivateNames names;
    std::string error;
    std::shared_ptr<ChannelLock> lock = ChannelLock::Open(names.MutexName(), &error);
    ASSERT_TRUE(lock);
    CSharedMemory block;
    ASSERT_TRUE(block.Create(names.Suffix() + kShareMem1, kCommandBlockSize, lock, &error));
    NamedEvent event;
    const std::string eventName = ChannelObjectName(names.Suffix() + kAckEvent2);
    ASSERT_TRUE(event.Open(eventName, &error));

    const std::string blockObject = ChannelObjectName(names.Suffix() + kShareMem1);
    const std::string lockPath = lock->Path();
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child switches to the other user and exits with the number of objects it could open, so
    // 0 means none; exit code 10 means the switch itself failed, which also fails the check.
    if (pid == 0) {
        if (setgid(kOtherUser) != 0 || setuid(kOtherUser) != 0)
            _exit(10);
        int opened = 0;
        const int shm = shm_open(blockObject.c_str(), O_RDWR, 0);
        opened += shm >= 0;
        const int shmRead = shm_open(blockObject.c_str(), O_RDONLY, 0);
        opened += shmRead >= 0;
        opened += sem_open(eventName.c_str(), 0) != SEM_FAILED;
        opened += open(lockPath.c_str(), O_RDWR) >= 0;
        _exit(opened);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "objects another user could open";
}

// Forks a peer that opens the lock and runs `body` on it; returns once the
// peer has said (through `ready`) that it holds the lock, or -1.
pid_t ForkHolder(
    const std::string& mutexName,
    const std::function<void(ChannelLock&, const std::function<void()>& ready)>& body) {
    // The pipe carries the "L" that ready writes; because the parent closes its write end, a child
    // that exits without calling ready gives end-of-file, so held is false and the child is
    // killed, reaped and reported as -1.
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
        std::unique_ptr<ChannelLock> lock = ChannelLock::Open(mutexName, nullptr);
        if (lock) {
            body(*lock, [&] {
                if (write(pipeFds[1], "L", 1) != 1)
                    _exit(2);
            });
        }
        _exit(0);
    }
    close(pipeFds[1]);
    char c = 0;
    const bool held = pid > 0 && read(pipeFds[0], &c, 1) == 1;
    close(pipeFds[0]);
    if (!held && pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    return held ? pid : -1;
}

TEST(LinkLock, HolderThatDiesReleasesItAndALiveHolderOnlyDelays) {
    PrivateNames names;
    std::string error;
    std::unique_ptr<ChannelLock> lock = ChannelLock::Open(names.MutexName(), &error);
    ASSERT_TRUE(lock) << error;
    const pid_t pid = ForkHolder(names.MutexName(), [](ChannelLock& held, const auto& ready) {
        if (held.Lock(1000)) {
            ready();
            pause();
        }
    });
    ASSERT_GE(pid, 0);

    // While the peer holds the lock, a 50 ms wait fails; after it is killed, the lock must be
    // granted within 5000 ms.
    EXPECT_FALSE(lock->Lock(50)) << "held by a live process";
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(lock->Lock(5000)) << "released when its holder died";

    // Threads of one process exclude each other too.
    std::unique_ptr<ChannelLock> sameProcess = ChannelLock::Open(names.MutexName(), &error);
    ASSERT_TRUE(sameProcess);
    EXPECT_FALSE(sameProcess->Lock(20));
    lock->Unlock();
    EXPECT_TRUE(sameProcess->Lock(1000));
    sameProcess->Unlock();
}

// A peer that takes the lock again the moment it lets go (requests back to
// back, each held for its whole time-out) must not keep it from a waiter:
// the waiter gets it at the peer's next release.
TEST(LinkLock, APeerAskingBackToBackGrantsItInTurn) {
    PrivateNames names;
    std::string error;
    std::unique_ptr<ChannelLock> lock = ChannelLock::Open(names.MutexName(), &error);
    ASSERT_TRUE(lock) << error;
    // The peer holds the lock 300 ms per round and takes it again right after each release, so the
    // waiter's 1000 ms covers several releases and must win one of them.
    const pid_t pid = ForkHolder(names.MutexName(), [](ChannelLock& peer, const auto& ready) {
        for (int round = 0; round < 20 && peer.Lock(5000); ++round) {
            if (round == 0)
                ready();
            usleep(300000);
            peer.Unlock();
        }
    });
    ASSERT_GE(pid, 0);
    const bool held = lock->Lock(1000);
    EXPECT_TRUE(held) << "the peer kept the lock";
    if (held)
        lock->Unlock();
    // The peer is killed and reaped whatever happened, so no looping child outlives the test.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace kvo
