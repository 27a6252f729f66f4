#pragma once
// `kvotool serve` as a real process for the serve tests: a private data
// folder (TRACELENS_HOME) and runtime folder (window bus, channel lock) per
// test, the serve log read line by line, commands written to its standard
// input, and bounded waits everywhere.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvo::test {

inline const std::string kKvotoolPath = KVO_BINARY_DIR "/tools/kvotool/kvotool";
inline const std::string kChronoscopePath = KVO_BINARY_DIR "/chronoscope";

bool IsExecutable(const std::string& path);

// A fresh folder under /tmp (short, for socket paths), removed afterwards.
class ServeTempDir {
  public:
    ServeTempDir();
    ~ServeTempDir();
    ServeTempDir(const ServeTempDir&) = delete;
    ServeTempDir& operator=(const ServeTempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// A channel suffix and mutex name no other test uses.
std::string UniqueName(const std::string& stem);

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs `kvotool serve ARGS` to its end (bounded) with standard input closed.
RunResult RunServeOnce(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env = {});

class ServeProcess {
  public:
    ServeProcess() = default;
    ~ServeProcess();  // quits, then terminates and kills when needed
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // Starts `kvotool serve ARGS` with these variables added to the
    // environment. False when the process could not be made.
    bool Start(const std::vector<std::string>& args, const std::map<std::string, std::string>& env);
    // Writes one command line to its standard input.
    bool Send(const std::string& line);
    // Waits up to `timeoutMs` for a log line containing `text` that comes
    // after the first `from` lines; the line.
    std::optional<std::string> WaitForLine(const std::string& text,
                                           uint32_t timeoutMs,
                                           std::size_t from = 0);
    // Number of log lines containing `text`.
    std::size_t Count(const std::string& text) const;
    std::vector<std::string> Lines() const;
    std::string Log() const;  // all lines, for failure messages
    // Sends "quit" and waits (bounded) for the exit; the exit code, or -1.
    int Quit(uint32_t timeoutMs = 15000);
    pid_t Pid() const { return pid_; }

  private:
    void ReadLoop(int fd);
    void Kill();

    pid_t pid_ = -1;
    int toChild_ = -1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    int exitCode_ = -1;
    bool exited_ = false;
};

// Polls `condition` every 20 ms for at most `timeoutMs`.
bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs);

// The whole file, or empty.
std::string ReadFile(const std::string& path);

}  // namespace kvo::test
