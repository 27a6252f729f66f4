/*
 * Checks SaveListingFile against a real temporary folder. A successful save replaces the contents
 * and keeps the file's permission bits. Each failure returns a message naming the path and the
 * system's error text, and leaves the folder as it was. The fixture makes a fresh folder per test
 * with mkdtemp and removes it afterwards, and Entries lists it sorted so tests can assert that no
 * stray file remained. The full-disk case runs the save in a forked child under a file size limit,
 * so the limit never touches the test process.
 */
#include "viewer/eventbuffer/listing_file.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kvo {
namespace {

namespace fs = std::filesystem;

class ListingFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kvo-listing-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so the string's own buffer must be writable and
        // holds the created path afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_))
            names.push_back(e.path().filename().string());
        // Sorted so the comparison does not depend on the order the directory iterator returns.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

TEST_F(ListingFileTest, ReplacesTheFileKeepingItsMode) {
    const std::string path = File("listing.txt");
    // The old text is longer than the new one, so a save that wrote over the file without
    // truncating it would leave a tail behind.
    std::ofstream(path) << "an older and much longer listing than the new one\r\n";
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_EQ(SaveListingFile(path, "0.1 Task\r\n"), std::nullopt);
    EXPECT_EQ(Read(path), "0.1 Task\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Only the target remains: no temporary or backup file is left next to it.
    EXPECT_EQ(Entries(), std::vector<std::string>{"listing.txt"});
}

// Each failure names the file and the system's reason, and leaves nothing
// half-written behind.
TEST_F(ListingFileTest, FailuresNameTheFileAndTheReason) {
    // A real directory at the target path makes the save fail with "Is a directory".
    fs::create_directory(File("folder"));
    const struct {
        std::string path;
        const char* reason;
    } cases[] = {
        {File("missing/listing.txt"), "No such file or directory"},
        {File("folder"), "Is a directory"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> failure = SaveListingFile(c.path, "text\r\n");
        ASSERT_TRUE(failure.has_value()) << c.path;
        EXPECT_EQ(*failure, "TracelensError: Could not save the event listing to " + c.path + ": " +
                                c.reason);
    }
    // The failed save must not have removed or replaced the directory it was pointed at.
    EXPECT_TRUE(fs::is_directory(File("folder")));
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

// A disk that fills up mid-write (a file size limit in a child process)
// keeps the old listing whole.
TEST_F(ListingFileTest, FullDiskKeepsTheOldFile) {
    const std::string path = File("listing.txt");
    std::ofstream(path) << "old listing\r\n";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child ignores SIGXFSZ so writing past the limit fails with EFBIG ("File too large")
    // instead of killing the process; the limit caps files at 4096 bytes, far below the 100000
    // written.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::optional<std::string> failure = SaveListingFile(path, std::string(100000, 'x'));
        // The verdict travels back as the exit code because expectations made in a forked child
        // never reach the parent; _exit skips the atexit handlers and stdio flushing inherited
        // from the parent.
        const bool reported =
            failure && *failure == "TracelensError: Could not save the event listing to " + path +
                                       ": File too large";
        ::_exit(reported ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure was not reported as it happened";
    // The parent, free of the limit, checks that the old text is intact and that no partial file
    // was left in the folder.
    EXPECT_EQ(Read(path), "old listing\r\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"listing.txt"});
}

}  // namespace
}  // namespace kvo
