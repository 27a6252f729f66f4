// MappedFile: regular files mapped whole, other files read on as asked,
// failures told apart, and released pages still readable.

#include "viewer/platform/mapped_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "pipe_writer.h"

namespace kvo {
namespace {

std::vector<uint8_t> Pattern(std::size_t n) {
    std::vector<uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return v;
}

// Resident kilobytes of this process's mapping that holds `address`, from
// /proc/self/smaps; -1 when not found.
long ResidentKb(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long from = 0;
        unsigned long to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(':') > 8) {
            inside = at >= from && at < to;
            continue;
        }
        long kb = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1)
            return kb;
    }
    return -1;
}

// Reads every page of `bytes`.
unsigned Touch(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 512)
        sum += bytes[i];
    return sum;
}

class MappedFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kvo-mapped-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    std::string dir_;
};

TEST_F(MappedFileTest, RegularFileIsMappedAndStaysReadableAfterRelease) {
    const std::vector<uint8_t> content = Pattern(300000);
    std::optional<MappedFile> file = MappedFile::Open(Write("a.bin", content));
    ASSERT_TRUE(file);
    EXPECT_TRUE(file->Mapped());
    EXPECT_FALSE(file->More());
    EXPECT_TRUE(std::ranges::equal(file->Bytes(), content));
    file->ReleaseBefore(200000);
    file->ReleaseBefore(content.size() + 4096);  // past the end: up to the end
    EXPECT_TRUE(std::ranges::equal(file->Bytes(), content));
    // A moved file keeps its bytes.
    MappedFile moved = std::move(*file);
    EXPECT_TRUE(std::ranges::equal(moved.Bytes(), content));
}

// Released pages leave the process; a second walk from the start brings
// them back, and its releases count again from the start.
TEST_F(MappedFileTest, ReleasedPagesLeaveTheProcessAgainOnEveryWalk) {
    constexpr std::size_t kSize = std::size_t{4} << 20;
    const std::vector<uint8_t> content = Pattern(kSize);
    std::optional<MappedFile> file = MappedFile::Open(Write("walk.bin", content));
    ASSERT_TRUE(file && file->Mapped());
    const std::span<const uint8_t> bytes = file->Bytes();
    const unsigned sum = Touch(bytes);
    const long whole = ResidentKb(bytes.data());
    ASSERT_GE(whole, 4000);
    file->ReleaseBefore(kSize);
    EXPECT_LT(ResidentKb(bytes.data()), 100);
    EXPECT_EQ(Touch(bytes), sum);  // read again from the file
    EXPECT_GE(ResidentKb(bytes.data()), 4000);
    file->ReleaseBefore(kSize / 2);
    const long half = ResidentKb(bytes.data());
    EXPECT_LT(half, 2200);
    EXPECT_GT(half, 1800);
}

TEST_F(MappedFileTest, EmptyMissingAndUnreadable) {
    std::optional<MappedFile> empty = MappedFile::Open(Write("empty.bin", {}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Bytes().empty());
    EXPECT_FALSE(empty->More());
    EXPECT_FALSE(empty->ReadFailed());

    EXPECT_FALSE(MappedFile::Open(dir_ + "/missing.bin"));

    // A folder opens, but reading it fails.
    std::optional<MappedFile> folder = MappedFile::Open(dir_);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->Bytes().empty());
    EXPECT_TRUE(folder->ReadFailed());
}

// A pipe cannot be mapped: it is read in growing pieces, only when asked.
TEST_F(MappedFileTest, PipeIsReadOnAsAsked) {
    const std::vector<uint8_t> content = Pattern(1000000);
    const std::string fifo = dir_ + "/pipe";
    testing::PipeWriter writer(fifo, content);
    ASSERT_TRUE(writer.ok());
    std::optional<MappedFile> file = MappedFile::Open(fifo);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->Mapped());
    EXPECT_TRUE(file->More());
    EXPECT_LT(file->Bytes().size(), content.size());
    while (file->More())
        file->ReadMore();
    writer.Join();
    EXPECT_FALSE(file->ReadFailed());
    EXPECT_TRUE(std::ranges::equal(file->Bytes(), content));
}

}  // namespace
}  // namespace kvo
