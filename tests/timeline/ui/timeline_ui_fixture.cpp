/*
 * Builds the fake session the window tests run against, plus a few shared helpers. The constructor
 * gives each session its own temporary folder and points TRACELENS_HOME at it, and the destructor
 * puts the old value back and deletes the folder, so the settings a test writes do not outlive it.
 * Load must succeed before the text and source helpers exist; until then EventDetail returns
 * nothing and ProfileFacts leaves out the handle pairs and names. LoadDataFile only records its
 * argument, so a test can check that an open request happened without loading anything.
 */
#include "timeline_ui_fixture.h"

#include "timeline/one_handle_name.h"
#include "viewer/timeline/ui/split_window_frame.h"

#include <cstdlib>
#include <random>

namespace kvo::test {

// The folder name combines a random number with the process id, so test processes running side by
// side do not share a settings file.
FakeTimelineSession::FakeTimelineSession() : trace_(std::make_unique<EventTrace>(notifier)) {
    std::random_device random;
    home_ = std::filesystem::temp_directory_path() /
            ("timeline-ui-" + std::to_string(random()) + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
    // The old value is remembered so the destructor can restore it rather than unset it.
    if (const char* old = std::getenv("TRACELENS_HOME")) {
        hadHome_ = true;
        oldHome_ = old;
    }
    ::setenv("TRACELENS_HOME", home_.c_str(), 1);
}

FakeTimelineSession::~FakeTimelineSession() {
    if (hadHome_)
        ::setenv("TRACELENS_HOME", oldHome_.c_str(), 1);
    else
        ::unsetenv("TRACELENS_HOME");
    // remove_all with an error_code does not throw, so a folder that fails to delete cannot throw
    // out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(home_, ignored);
}

std::string FakeTimelineSession::SettingsPath() {
    return (home_ / "Tracelens.ini").string();
}

// The text and source helpers are reset before the capture, since both are built on the trace. On
// failure they stay null, and EventDetail and ProfileFacts fall back to empty results.
bool FakeTimelineSession::Load(const std::string& path) {
    text_.reset();
    sources_.reset();
    trace_->ResetCapture();
    if (!Loaded(trace_->ReadDataFile(path)))
        return false;
    sources_ = std::make_unique<CaptureTextSources>(*trace_);
    text_ = std::make_unique<EventText>(*trace_, sources_->handles(), sources_->errors());
    return true;
}

bool FakeTimelineSession::LoadDataFile(int which) {
    loads.push_back(which);
    return false;
}

// Task count and tick rate always come from the trace config; the handle pairs and names are added
// only once a capture has loaded.
ProfileLineFacts FakeTimelineSession::ProfileFacts() {
    ProfileLineFacts facts;
    facts.numTasks = trace_->config().NumTasks();
    facts.ticksPerSecond = trace_->config().TicksPerSecond();
    if (sources_) {
        facts.pairs = &sources_->handles().pairs();
        facts.names = &sources_->handles().names();
    }
    return facts;
}

std::vector<std::string> FakeTimelineSession::EventDetail(int32_t recordIndex,
                                                          const EVENT_LIST_TYPE& line) {
    if (!text_)
        return {};
    kvo::EventDetail detail;
    if (!text_->FormatEventDetail(recordIndex, &line, detail))
        return {};
    return std::vector<std::string>(detail.begin(), detail.end());
}

std::string DemoCapturePath() {
    return std::string(KVO_SOURCE_DIR) + "/demo/DataDemo.kvo";
}

// Zooms in three steps, then scrolls so that the left edge is half of the hidden width in. For
// example, with content 4000 and client 1000 the target is 1500, so from scrollX 200 it scrolls by
// 1300.
bool ZoomInToTheMiddle(CSplitWindowFrame& frame) {
    for (int i = 0; i < 3; ++i)
        frame.Command(kTlCmdZoomIn);
    TimelineGraphPane& g = frame.Graph();
    if (!g.hScrollShown())
        return false;
    g.scrollBy((g.contentWidth() - g.clientWidth()) / 2 - g.scrollX());
    return true;
}

// Five entries with bufferSize 5 and errorCounter 7. Handle 0x77 in the fourth entry is the one
// given the name "Producer".
ErrorBufferInfo SampleErrorBuffer() {
    ErrorBufferInfo info;
    info.present = true;
    info.entries = {{5120, 3, 1}, {6400, 7, 2}, {1024, 2, 0}, {2048, 5, 0x77}, {4096, 9, 1}};
    info.errorCounter = 7;
    info.bufferSize = 5;
    info.ticksPerSecond = 1000;
    info.dataFileVersion = 520;
    info.errorNames = {"KVO_OK",          "KVO_E_BAD_HANDLE", "KVO_E_TIMEOUT",
                       "KVO_E_NO_MEMORY", "KVO_E_QUEUE_FULL", "KVO_E_WRONG_STATE",
                       "KVO_E_BAD_PARAM", "KVO_E_ISR_CALL",   "KVO_E_STACK"};
    // Static, so the handles pointer stored in the returned info stays valid after the function
    // returns.
    static const OneHandleName names(0x77, "Producer");
    info.handles = &names;
    return info;
}

}  // namespace kvo::test
