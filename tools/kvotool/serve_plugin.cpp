/*
 * Runs the substitute plug-in as one single-threaded poll loop. It owns the link server, the live
 * window on its own bus, the capture runner and the viewer launcher. Run starts the server, opens
 * the live window and can start a viewer. Each pass of the loop then checks the deadline, restarts
 * the link if a viewer stopped it, makes any scheduled run, reaps finished viewers and waits on
 * the live window and standard input. Bytes from standard input are assembled into lines and
 * passed to Command, which returns false for quit; that sets quit_ and ends the loop. MakeRun
 * records lastCapture_, which StartViewer needs before it can start a viewer.
 */
#include "tools/kvotool/serve_plugin.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "viewer/kernel/target_image_builder.h"
#include "viewer/link/command_block.h"
#include "viewer/link/object_names.h"
#include "viewer/platform/str_format.h"

namespace kvo::tool {

namespace {

// Caps each poll wait, so the deadline, the link state and the scheduled runs are checked again
// about this often even when nothing arrives.
constexpr int kPollMs = 200;
// A line longer than this is reported once and dropped up to its newline.
constexpr std::size_t kMaxCommandLine = 1000;
constexpr uint32_t kMaxRunsPerCommand = 1000;
constexpr uint32_t kViewerCommandTimeoutMs = 1000;

// An empty suffix or mutex name leaves the channel's default in place.
ChannelOptions ChannelOf(const ServeOptions& options, Notifier* notifier) {
    ChannelOptions channel;
    if (!options.suffix.empty())
        channel.suffix = options.suffix;
    if (!options.mutexName.empty())
        channel.mutexName = options.mutexName;
    channel.notifier = notifier;
    return channel;
}

CaptureRunSettings RunsOf(const ServeOptions& options) {
    CaptureRunSettings runs;
    runs.kernelVersion = options.kernelVersion;
    runs.records = options.recordsPerRun;
    runs.firstSeed = options.seed;
    runs.dataPath = options.dataPath;
    return runs;
}

// "run 3" -> {"run", "3"}.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    while (in >> word && words.size() < 4)
        words.push_back(word);
    return words;
}

// Digits only, so strtoull never sees a sign or whitespace. The 20-character limit matches the
// length of UINT64_MAX, and errno catches 20-digit values above it.
bool ParseCount(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 20 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max)
        return false;
    *value = v;
    return true;
}

}  // namespace

// Members are built in declaration order, so notifier_ exists before server_ keeps its address,
// and bus_ exists before live_ keeps its reference.
SubstitutePlugIn::SubstitutePlugIn(const ServeOptions& options,
                                   SimulatedTarget& target,
                                   ServeLog& log)
    : options_(options),
      target_(target),
      log_(log),
      port_(target, log),
      server_(port_, ChannelOf(options, &notifier_)),
      live_(bus_, log),
      runner_(RunsOf(options)),
      launcher_(FindViewer(options.viewer), log) {
    autoRunsLeft_ = options_.runs;
    // The first automatic run comes one interval after construction, not at once.
    nextAutoRun_ = Clock::now() + std::chrono::milliseconds(options_.intervalMs);
}

SubstitutePlugIn::~SubstitutePlugIn() {
    // Run also stops the server and ends the viewers when it returns; the destructor repeats both
    // steps for a plug-in that is destroyed without Run having finished.
    server_.Stop();
    launcher_.TerminateAll();
}

bool SubstitutePlugIn::MakeRun() {
    // On failure, MakeRun returns false and leaves lastCapture_ as it was, which ends a "run N"
    // loop early.
    const CaptureRunResult run = runner_.Run();
    if (!run.ok) {
        log_.Line("run: failed: " + run.error);
        return false;
    }
    lastCapture_ = run.path;
    log_.Line(StrFormat("run %u: wrote %s (%llu records), named in the settings",
                        runner_.RunsMade(), run.path.c_str(),
                        static_cast<unsigned long long>(run.records)));
    // wParam 1 is the same value the "refresh" command uses by default. Zero windows reached is
    // logged but still counts as a successful run.
    const int reached = live_.PostToViewer(live_.Messages().refresh, 1);
    log_.Line(StrFormat("refresh: UWM_REFRESH wParam=1 posted to %d window(s)", reached));
    return true;
}

void SubstitutePlugIn::StartViewer(int kind) {
    // The viewer opens the capture the settings name; without one it would
    // ask the user for a file.
    if (lastCapture_.empty() && !MakeRun()) {
        // Reached only when there was no capture and making one failed.
        log_.Line("viewer: not started: there is no capture to show");
        return;
    }
    launcher_.Start(kind, lastCapture_);
}

void SubstitutePlugIn::ResetHandshake() {
    // Writes the word that a default SimulatedTargetConfig holds into the target's tl_ready
    // symbol.
    const std::optional<TargetSymbol> ready = target_.Symbol("tl_ready");
    // The word as the target's support module leaves it after a reset.
    const uint32_t firstStart = SimulatedTargetConfig{}.tlReady;
    // Fails both when the target has no such symbol and when the write to its address is refused.
    if (!ready || !target_.PokeU32(ready->address, firstStart)) {
        log_.Line("reset: the target has no tl_ready word");
        return;
    }
    log_.Line(StrFormat("reset: tl_ready = 0x%X (the target was restarted)", firstStart));
}

void SubstitutePlugIn::SendToViewer(uint32_t code) {
    // Blocks the loop for up to kViewerCommandTimeoutMs while waiting for the acknowledgement.
    const bool ok = server_.SendCommand(code, kViewerCommandTimeoutMs);
    log_.Line(StrFormat("link: command %u to the viewer %s", code,
                        ok ? "acknowledged" : "not acknowledged"));
}

void SubstitutePlugIn::Status() {
    log_.Line(
        StrFormat("status: link %s, %llu reads, %llu look-ups, %llu writes, %u runs, "
                  "%zu viewer(s), live window %s",
                  server_.Running() ? "up" : "down", static_cast<unsigned long long>(port_.Reads()),
                  static_cast<unsigned long long>(port_.LookUps()),
                  static_cast<unsigned long long>(port_.Writes()), runner_.RunsMade(),
                  launcher_.Running(), live_.Fd() >= 0 ? "open" : "closed"));
}

// Returns true for every line except quit or exit, including bad ones, which are only logged; a
// blank line does nothing.
bool SubstitutePlugIn::Command(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    if (words.empty())
        return true;
    const std::string& verb = words[0];
    const std::string argument = words.size() > 1 ? words[1] : std::string();
    uint64_t number = 0;
    if (verb == "run") {
        // With no argument, one run is made; an explicit 0 is rejected.
        uint64_t count = 1;
        if (!argument.empty() &&
            (!ParseCount(argument, kMaxRunsPerCommand, &count) || count == 0)) {
            log_.Line(StrFormat("error: run takes a count of 1 to %u", kMaxRunsPerCommand));
            return true;
        }
        // Stops at the first run that fails.
        for (uint64_t i = 0; i < count && MakeRun(); ++i) {
        }
    } else if (verb == "refresh") {
        uint64_t wParam = 1;
        // With no argument, wParam is 1; the allowed range is 0 to UINT32_MAX.
        if (!argument.empty() && !ParseCount(argument, UINT32_MAX, &wParam)) {
            log_.Line("error: refresh takes a number (0: redisplay, else reload)");
            return true;
        }
        const int reached = live_.PostToViewer(live_.Messages().refresh, wParam);
        log_.Line(StrFormat("refresh: UWM_REFRESH wParam=%llu posted to %d window(s)",
                            static_cast<unsigned long long>(wParam), reached));
    } else if (verb == "shutdown") {
        const int reached = live_.PostToViewer(live_.Messages().shutdown, 0);
        log_.Line(StrFormat("shutdown: UWM_SHUTDOWN posted to %d window(s)", reached));
    } else if (verb == "start") {
        // Strips an optional leading '-'. The limit of 9 keeps the kind to one digit, and "-3"
        // parses as 3 but is then refused.
        const std::string kind = argument.rfind('-', 0) == 0 ? argument.substr(1) : argument;
        if (!ParseCount(kind, 9, &number) ||
            (number != 1 && number != 2 && number != 4 && number != 5)) {
            log_.Line("error: start takes a window kind: -1, -2, -4 or -5");
            return true;
        }
        StartViewer(static_cast<int>(number));
    } else if (verb == "reset") {
        ResetHandshake();
    } else if (verb == "notice") {
        // Accepts only the exact texts "4" and "5", which are sent as command codes 4 and 5.
        if (argument != "4" && argument != "5") {
            log_.Line("error: notice takes 4 or 5");
            return true;
        }
        SendToViewer(argument == "4" ? 4u : 5u);
    } else if (verb == "ping") {
        SendToViewer(kCommandPing);
    } else if (verb == "stop-link") {
        SendToViewer(kCommandStopClient);
    } else if (verb == "status") {
        Status();
    } else if (verb == "help") {
        log_.Line(
            "commands: run [N], refresh [W], shutdown, start -N, reset, notice 4|5, ping, "
            "stop-link, status, help, quit");
    } else if (verb == "quit" || verb == "exit") {
        // ReadInput turns this false into quit_, which ends Run's loop.
        return false;
    } else {
        log_.Line("error: unknown command (help lists them)");
    }
    return true;
}

// Reads at most 4096 bytes per call. A line split across reads is carried over in pendingInput_.
void SubstitutePlugIn::ReadInput() {
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    // Interrupted or would-block reads are left for the next poll.
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        // An unterminated last line is still run as a command before the input is dropped from the
        // poll set.
        inputOpen_ = false;  // the plug-in goes on serving without commands
        if (!pendingInput_.empty() && !discardingLine_ && !Command(pendingInput_))
            quit_ = true;
        pendingInput_.clear();
        return;
    }
    // Once a command asks to quit, the rest of the buffer is ignored.
    for (ssize_t i = 0; i < n && !quit_; ++i) {
        const char c = buffer[i];
        if (c == '\n') {
            if (!discardingLine_ && !Command(pendingInput_))
                quit_ = true;
            pendingInput_.clear();
            discardingLine_ = false;
        } else if (!discardingLine_) {
            // A carriage return becomes a space, so lines ending in CRLF split into the same
            // words.
            pendingInput_.push_back(c == '\r' ? ' ' : c);
            if (pendingInput_.size() > kMaxCommandLine) {
                log_.Line("error: command line too long");
                pendingInput_.clear();
                // From here to the next newline, bytes are skipped; the newline then clears the
                // flag without running anything.
                discardingLine_ = true;
            }
        }
    }
}

bool SubstitutePlugIn::KeepServing(int* status) {
    // A server that is no longer running is taken as the viewer having stopped the link.
    if (server_.Running())
        return true;
    server_.Stop();
    log_.Line("link: the viewer stopped the link");
    // With --once, Run ends with status 0.
    if (options_.once)
        return false;
    if (!server_.Start()) {
        log_.Line("link: could not open the command channel again");
        *status = 1;
        return false;
    }
    log_.Line("link: serving again");
    return true;
}

int SubstitutePlugIn::Run(const std::atomic<bool>& stop) {
    // The suffix is only used for the log lines; an empty option is shown as the viewer's suffix.
    const std::string suffix = options_.suffix.empty() ? kViewerSuffix : options_.suffix;
    if (!server_.Start()) {
        log_.Line("link: could not open the command channel " + suffix);
        return 1;
    }
    // Prints the version's nibbles: 0x441 gives "4.4.1" and 0x520 gives "5.2.0".
    log_.Line(StrFormat("link: serving kernel %x.%x.%x on channel %s", options_.kernelVersion >> 8,
                        (options_.kernelVersion >> 4) & 0xF, options_.kernelVersion & 0xF,
                        suffix.c_str()));
    // The result is ignored: a window that did not open has Fd -1 and is left out of the poll set
    // below.
    live_.Open();
    if (options_.startViewer != 0)
        StartViewer(options_.startViewer);

    // The deadline is computed even when seconds is 0, but it is only checked when seconds is
    // above 0.
    const auto deadline = Clock::now() + std::chrono::seconds(options_.seconds);
    int status = 0;
    while (!stop.load() && !quit_) {
        const Clock::time_point now = Clock::now();
        if (options_.seconds > 0 && now >= deadline)
            break;
        if (!KeepServing(&status))
            break;
        if (autoRunsLeft_ > 0 && now >= nextAutoRun_) {
            --autoRunsLeft_;
            // The next run is scheduled from the previous schedule rather than from now, so runs
            // keep a fixed cadence. With a 5000 ms interval they come at 5, 10 and 15 s, and after
            // a late run the next may follow at once.
            nextAutoRun_ += std::chrono::milliseconds(options_.intervalMs);
            MakeRun();
        }
        launcher_.Reap();

        pollfd fds[2];
        // count may be 0, and poll then simply waits for waitMs.
        nfds_t count = 0;
        if (live_.Fd() >= 0)
            fds[count++] = pollfd{live_.Fd(), POLLIN, 0};
        if (inputOpen_)
            fds[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
        int waitMs = kPollMs;
        if (autoRunsLeft_ > 0) {
            const auto untilRun =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextAutoRun_ - now).count();
            // The wait is shortened to the time left before the next run. An overdue run gives a
            // negative value, which is clamped to 0.
            waitMs = static_cast<int>(std::clamp<long long>(untilRun, 0, kPollMs));
        }
        // A timeout or an error such as EINTR goes back to the top of the loop, where the deadline
        // and the link state are checked again.
        if (poll(fds, count, waitMs) <= 0)
            continue;
        for (nfds_t i = 0; i < count; ++i) {
            // Hang-up, error and invalid-descriptor events are handled along with readable ones,
            // so a closed standard input still leads to a read that ends input.
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0)
                continue;
            if (fds[i].fd == STDIN_FILENO)
                ReadInput();  // a closed descriptor reads as the end of input
            else
                live_.ReadAndLog();
        }
    }
    server_.Stop();
    // The server is stopped first, then any announcements still waiting are logged, then the
    // viewers are ended.
    live_.ReadAndLog();  // announcements that came in last
    launcher_.TerminateAll();
    return status;
}

}  // namespace kvo::tool
