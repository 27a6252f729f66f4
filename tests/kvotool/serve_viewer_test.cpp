// End to end: kvotool serve starts the viewer for a window kind, as the
// plug-in does after a capture; the viewer's window announces itself to the
// live window and loads the capture the settings name; a new run makes it
// reload. Observed through the serve log (bus messages, target requests) and
// the viewer's diagnostics log. The viewer speaks only on the channel of its
// own name, so this is the one test that serves that name (the kinds run one
// after the other); the window bus, the channel lock and the data folder are
// private to each run.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "serve_process_fixture.h"
#include "viewer/platform/str_format.h"
#include "viewer/platform/window_bus.h"
#include "viewer/settings/settings_file.h"
#include "viewer/settings/viewer_settings.h"

namespace kvo {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWaitMs = 60000;  // a sanitized viewer starts slowly
constexpr char kTimingLine[] = "UpdateTaskTable=";

struct WindowCase {
    int kind;
    const char* title;      // the window's title text
    int startingUpParam;    // wParam of its UWM_STARTINGUP
    int shuttingDownParam;  // wParam of its UWM_SHUTTINGDOWN
    bool updatesOnCreate;   // rebuilds the tables (diagnostics timing lines) when made
};

// The windows the viewer opens when started for a kind.
constexpr WindowCase kWindows[] = {
    {1, "Tracelens Graphical Analysis Tool", 1, 1, true},
    {2, "Tracelens Event Buffer", 2, 2, true},
    {4, "Tracelens Resource Usage", 6, 4, false},
    {5, "Memory Map Overview", 5, 5, false},
};

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Look-ups the plug-in has answered so far, from its status line.
std::optional<uint64_t> LookUps(test::ServeProcess& serve) {
    const std::size_t from = serve.Lines().size();
    if (!serve.Send("status"))
        return std::nullopt;
    const std::optional<std::string> line = serve.WaitForLine("status: link", 10000, from);
    if (!line)
        return std::nullopt;
    const std::size_t end = line->find(" look-ups");
    const std::size_t start = line->rfind(", ", end);
    if (end == std::string::npos || start == std::string::npos)
        return std::nullopt;
    return std::strtoull(line->c_str() + start + 2, nullptr, 10);
}

void StartViewerAndReload(const WindowCase& window) {
    SCOPED_TRACE(StrFormat("window kind %d", window.kind));
    test::ServeTempDir dir;
    const std::string home = dir.File("home");
    const std::string runtime = dir.File("run");
    fs::create_directory(home);
    fs::create_directory(runtime);
    chmod(runtime.c_str(), 0700);
    {
        // Diagnostics bit 0x02: the viewer logs its table updates.
        ConfigSettings configs;
        configs.diagnostics = 2;
        std::vector<Directive> table = ConfigsDirectives(configs);
        ASSERT_GT(WriteSection(home + "/Tracelens.ini", table, kConfigsSection), 0);
    }
    const std::string diagnostics = home + "/LogDiagStandalone.txt";
    const std::string up =
        StrFormat("live: UWM_STARTINGUP wParam=%d lParam=119", window.startingUpParam);
    const std::string down =
        StrFormat("live: UWM_SHUTTINGDOWN wParam=%d lParam=119", window.shuttingDownParam);

    test::ServeProcess serve;
    ASSERT_TRUE(serve.Start(
        {"--version", "5.2", "--records", "3000", "--start-viewer", StrFormat("-%d", window.kind),
         "--viewer", test::kChronoscopePath, "--remove-objects"},
        {{"TRACELENS_HOME", home},
         {"XDG_RUNTIME_DIR", runtime},
         {"QT_QPA_PLATFORM", "offscreen"}}));
    ASSERT_TRUE(serve.WaitForLine("run 1: wrote", kWaitMs)) << serve.Log();
    ASSERT_TRUE(serve.WaitForLine("viewer: started", kWaitMs)) << serve.Log();

    // The window is up and has shown the capture.
    ASSERT_TRUE(serve.WaitForLine(up, kWaitMs)) << serve.Log();
    if (window.updatesOnCreate) {
        ASSERT_TRUE(test::WaitUntil(
            [&] { return CountOf(test::ReadFile(diagnostics), kTimingLine) >= 1; }, kWaitMs))
            << test::ReadFile(diagnostics);
    }
    // Showing the capture read the live kernel: the start-up looks up
    // kvo_Version first, takes the handshake word tl_ready from the first
    // start's value to 1 and then to 119, and ends by reading the event mask.
    ASSERT_TRUE(serve.WaitForLine("target: look-up kvo_Version", kWaitMs)) << serve.Log();
    EXPECT_TRUE(serve.WaitForLine("target: write tl_ready", kWaitMs)) << serve.Log();
    EXPECT_TRUE(serve.WaitForLine("= 0x1 (4 bytes)", kWaitMs)) << serve.Log();
    EXPECT_TRUE(serve.WaitForLine("= 0x77 (4 bytes)", kWaitMs)) << serve.Log();
    EXPECT_TRUE(serve.WaitForLine("target: look-up kvo_evben", kWaitMs)) << serve.Log();
    // The control-block pool descriptors were read.
    EXPECT_TRUE(serve.WaitForLine("target: look-up kvo_tcbs", kWaitMs)) << serve.Log();
    const std::optional<uint64_t> lookUpsBefore = LookUps(serve);
    ASSERT_TRUE(lookUpsBefore.has_value()) << serve.Log();

    const std::size_t updatesBefore = CountOf(test::ReadFile(diagnostics), kTimingLine);
    // The window may announce itself before it is findable on the bus.
    const WindowBus bus(runtime + "/tracelens-windows");
    ASSERT_TRUE(test::WaitUntil([&] { return bus.FindWindow(window.title).has_value(); }, kWaitMs));

    // A new capture: named in the settings, the window told, and reloaded
    // (the window is replaced, so it says goodbye and hello again).
    const std::size_t from = serve.Lines().size();
    ASSERT_TRUE(serve.Send("run"));
    ASSERT_TRUE(serve.WaitForLine("run 2: wrote", kWaitMs, from)) << serve.Log();
    EXPECT_TRUE(serve.WaitForLine("UWM_REFRESH wParam=1 posted to 1 window(s)", kWaitMs, from))
        << serve.Log();
    EXPECT_TRUE(serve.WaitForLine(down, kWaitMs, from)) << serve.Log();
    EXPECT_TRUE(serve.WaitForLine(up, kWaitMs, from)) << serve.Log();
    if (window.updatesOnCreate) {
        EXPECT_TRUE(test::WaitUntil(
            [&] { return CountOf(test::ReadFile(diagnostics), kTimingLine) > updatesBefore; },
            kWaitMs))
            << test::ReadFile(diagnostics);
    }

    // The new capture re-arms the check: the viewer asks the target again
    // (the handshake stays as it is, so it is not written again).
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            const std::optional<uint64_t> now = LookUps(serve);
            return now && *now > *lookUpsBefore;
        },
        kWaitMs))
        << serve.Log();
    EXPECT_EQ(serve.Count("= 0x77 (4 bytes)"), 1u) << serve.Log();

    EXPECT_EQ(serve.Quit(), 0) << serve.Log();
    // It ended the viewer it started.
    EXPECT_TRUE(serve.WaitForLine("viewer: pid", kWaitMs)) << serve.Log();
}

TEST(ServeViewerTest, StartedViewerShowsTheCaptureAndReloadsAfterARun) {
    if (!test::IsExecutable(test::kKvotoolPath))
        GTEST_SKIP() << "kvotool not built";
    if (!test::IsExecutable(test::kChronoscopePath))
        GTEST_SKIP() << "chronoscope not built at " << test::kChronoscopePath
                     << ": build the chronoscope target to run the end-to-end test";
    for (const WindowCase& window : kWindows)
        StartViewerAndReload(window);
}

}  // namespace
}  // namespace kvo
