#pragma once
// A program run by a test: standard output and error go to a log file the
// test can wait on, standard input is empty, and the destructor ends it
// (SIGTERM, then SIGKILL) so nothing outlives the test.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kvo::test {

inline const std::string kKvotool = KVO_BINARY_DIR "/tools/kvotool/kvotool";

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts argv[0] with these variables added; output to `logPath`.
    bool Start(const std::vector<std::string>& argv,
               const std::map<std::string, std::string>& env,
               const std::string& logPath);
    // Waits up to `timeoutMs` for the log to contain `text`.
    bool WaitForLog(const std::string& text, uint32_t timeoutMs) const;
    std::string Log() const;
    void Signal(int sig) const;
    // Waits up to `timeoutMs` for the exit; the exit code, or -1.
    int WaitExit(uint32_t timeoutMs);
    bool Running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    std::string logPath_;
};

// A fresh folder under /tmp, removed with its files afterwards.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

// Starts `kvotool serve` on the simulated target of `kernelVersion` with a
// channel suffix of its own (returned), its files in `folder`, and waits until
// it serves.
bool StartServe(ChildProcess& serve,
                uint32_t kernelVersion,
                const TempFolder& folder,
                const std::string& suffix);

// A loopback TCP port that was free a moment ago.
uint16_t FreeLoopbackPort();

}  // namespace kvo::test
