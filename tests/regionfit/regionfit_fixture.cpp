/*
 * Implements the test helpers declared in regionfit_fixture.h: a temporary folder with a random
 * name, binary file reads and writes, paths to the sample data, conversion of LF to CR LF, and
 * harnesses that run the statement reader alone or with the real BlockOptimiser. The harnesses own
 * the RunState and an in-memory writer, and they answer block presence from their absent list.
 */
#include "regionfit_fixture.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace regionfit::test {

TempDir::TempDir() {
    std::random_device random;
    // Each attempt uses a new random name. create_directory returns false when the folder already
    // exists, which leads to another try.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("regionfit-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code error;
    // A test may have made the folder read-only.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(path_, error);
}

void WriteFile(const std::string& path, std::string_view contents) {
    // Binary mode writes the bytes exactly as given, with no newline translation, so tests control
    // LF or CR LF themselves.
    std::ofstream file(path, std::ios::binary);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string DataPath(std::string_view name) {
    return std::string(KVO_SOURCE_DIR) + "/tests/regionfit/data/" + std::string(name);
}

std::string Crlf(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            // A CR goes before every LF, so text that already has CR LF gains a second CR.
            result.push_back('\r');
        }
        result.push_back(c);
    }
    return result;
}

bool RecordingLists::BlockPresent(std::string_view name) {
    return std::find(absent.begin(), absent.end(), name) == absent.end();
}

void RecordingLists::ProcessList() {
    // Copies of the finished list and its statement details are kept, so later lists cannot change
    // what a test checks.
    lists.push_back(state_.currentList);
    containers.push_back(state_.containerName);
    extraTexts.push_back(state_.listExtraText);
    statements.push_back(state_.statementText);
    state_.statementErrors.clear();
}

ReaderRun::ReaderRun(bool diagnostics) : writer(diagnostics) {
    state.options.diagnostics = diagnostics;
    state.writer = &writer;
}

int ReaderRun::Read(std::string text) {
    // The same RecordingLists answers block presence and receives each completed list.
    StatementReader reader(state, lists, lists);
    return reader.ReadConfigurationText(std::move(text));
}

OptimiserRun::OptimiserRun(bool diagnostics, bool armv8) : writer(diagnostics) {
    state.options.diagnostics = diagnostics;
    state.options.armv8 = armv8;
    state.writer = &writer;
}

bool OptimiserRun::BlockPresent(std::string_view name) {
    return std::find(absent.begin(), absent.end(), name) == absent.end();
}

int OptimiserRun::Read(std::string text) {
    // The run object itself answers presence and end-free size, and the real optimiser handles
    // each completed list.
    BlockOptimiser optimiser(state, *this);
    StatementReader reader(state, *this, optimiser);
    return reader.ReadConfigurationText(std::move(text));
}

}  // namespace regionfit::test
