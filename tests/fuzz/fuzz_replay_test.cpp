// Replays the seed corpora and every saved crash input of the fuzz targets
// through the entries the fuzzers call.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz/entries/fuzz_entries.h"

namespace kvo::fuzz {
namespace {

const std::filesystem::path kFuzzFolder = std::filesystem::path(KVO_SOURCE_DIR) / "fuzz";

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class FuzzReplay : public testing::TestWithParam<FuzzTarget> {};

TEST_P(FuzzReplay, SeedsAndSavedCrashesRunThroughTheEntry) {
    const FuzzTarget target = GetParam();
    const std::vector<std::filesystem::path> seeds =
        InputsIn(kFuzzFolder / "corpus" / std::string(target.name));
    ASSERT_FALSE(seeds.empty()) << "no seed corpus for " << target.name;
    std::vector<std::filesystem::path> inputs = seeds;
    for (const auto& crash : InputsIn(kFuzzFolder / "crashes" / std::string(target.name)))
        inputs.push_back(crash);
    for (const std::filesystem::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const std::vector<uint8_t> bytes = ReadBytes(input);
        EXPECT_EQ(target.entry(bytes.data(), bytes.size()), 0);
    }
    // Nothing at all is an input too.
    EXPECT_EQ(target.entry(nullptr, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Targets,
                         FuzzReplay,
                         testing::ValuesIn(FuzzTargets().begin(), FuzzTargets().end()),
                         [](const testing::TestParamInfo<FuzzTarget>& info) {
                             return std::string(info.param.name);
                         });

// The fuzzers are built from the corpus folders, so each entry needs one.
TEST(FuzzTargets, EveryEntryHasACorpusFolderAndEveryFolderAnEntry) {
    std::set<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(kFuzzFolder / "corpus")) {
        if (entry.is_directory())
            folders.insert(entry.path().filename().string());
    }
    std::set<std::string> names;
    for (const FuzzTarget& target : FuzzTargets())
        names.insert(std::string(target.name));
    EXPECT_EQ(folders, names);
    for (const std::string& name : names)
        EXPECT_TRUE(FindFuzzTarget(name).has_value()) << name;
}

}  // namespace
}  // namespace kvo::fuzz
