/*
 * Loads a data file into an EventTrace and a KernelModel the way the viewer's session does, and
 * gathers the figures that its windows would show into CaptureStats. LoadedCapture is built first;
 * Read then fills the trace and refreshes the kernel model's session state, handle table and
 * version views. CollectCaptureStats reads facts, timeline rows, resource rows and the profile
 * from that state. The timeline and profile parts rebuild the windows' own models (TimelineData,
 * ProfileModeView), so the rows follow those windows' default filters and drawn lines.
 */
#include "tools/kvotool/capture_stats.h"

#include <algorithm>

#include "viewer/kernel/kernel_model.h"
#include "viewer/timeline/run_marks.h"
#include "viewer/timeline/timeline_data.h"
#include "viewer/timeline/usage_profile_mode.h"
#include "viewer/timeline/usage_stack_source.h"

namespace kvo::tool {

namespace {

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    // A string that is empty or all spaces gives an empty result.
    if (first == std::string::npos)
        return std::string();
    // The length is last minus first plus one: "  Pool A " has first 2 and last 7, which gives
    // "Pool A".
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Counts the marks on the line whose kind starts a run.
uint64_t RunCount(const EVENT_LIST_TYPE& line) {
    return static_cast<uint64_t>(
        std::count_if(line.marks.begin(), line.marks.end(),
                      [](const EVENT_ARRAY_TYPE& mark) { return IsRunStart(mark.markKind); }));
}

// The rows of the timelines window as it opens: every drawn line, in list
// order, under the default filters.
std::vector<LineStats> CollectLines(LoadedCapture& capture) {
    // No stack scanner: a capture alone gives no LSR or system stack figures.
    SessionStackFigures stacks(capture.kernel(), nullptr);
    const TimelineData data(capture.trace());
    data.AssignRows(LineFilters{});
    std::vector<LineStats> lines;
    for (int32_t i = 0; i < data.LineCount(); ++i) {
        const EVENT_LIST_TYPE& line = *data.Line(i);
        // Only lines with a positive key become rows.
        if (line.key <= 0)
            continue;
        LineStats row;
        row.name = line.name;
        row.lineKind = line.lineKind;
        row.handle = line.handle;
        row.cpuPercent = CpuRowShare(line);
        row.runCount = RunCount(line);
        row.runTime = line.runTime;
        // Stack figures are looked up only for task and idle-task lines; other rows keep the
        // default stack fields.
        const bool task = line.lineKind == kLineTask || line.lineKind == kLineIdleTask;
        if (task) {
            // When RowFigures gives nothing, the row keeps its default stack values.
            if (const auto shown = StackUsagePainter::RowFigures(line, stacks)) {
                row.stack = shown->stack;
                row.stackPercent = StackUsePercent(shown->stack);
            }
        }
        lines.push_back(std::move(row));
    }
    return lines;
}

std::vector<ResourceStats> CollectResources(const EventTrace& trace) {
    std::vector<ResourceStats> rows;
    // Kernels older than the memory-usage view's first release give no resource rows at all.
    if (KernelRelease{trace.kernelVersion()} < MemUsageView::kFirstKernel)
        return rows;
    std::string group;
    for (const MemUsageRowDef& row : MemUsageShownRows(trace.kernelVersion())) {
        // A row with index 0 is a group heading; its trimmed name labels the rows that follow it.
        if (row.index == 0) {
            group = Trimmed(row.name);
            continue;
        }
        rows.push_back(
            {group, Trimmed(row.name), ReadResourceFigures(trace.resourceUsage(), row.index)});
    }
    return rows;
}

std::optional<ProfileStats> CollectProfile(LoadedCapture& capture) {
    EventTrace& trace = capture.trace();
    const HandleTable& handles = capture.kernel().handleTable();
    // The lambda runs at once and hands the view the handle pairs and names, the task count and
    // the tick rate.
    ProfileModeView mode(trace.LiveProfile(), [&] {
        ProfileLineFacts facts;
        facts.pairs = &handles.pairs();
        facts.names = &handles.names();
        facts.numTasks = trace.config().NumTasks();
        facts.ticksPerSecond = trace.config().TicksPerSecond();
        return facts;
    }());
    const ProfileView& view = mode.View();
    if (!view.HasFrames())
        return std::nullopt;
    ProfileStats stats;
    stats.frames = view.FrameCount();
    stats.frameLengthTicks = trace.profile().frameLength;
    for (const ProfileLine& line : mode.DrawnLines()) {
        ProfileLineStats row;
        row.name = line.title;
        row.lineKind = line.lineKind;
        row.handle = line.handle;
        // The whole-row figures are asked for with frame -1, while framePercent asks for each
        // frame by its index, from 0 to frames-1.
        row.percent = view.Percent(-1, line.column);
        row.seconds = view.Seconds(-1, line.column);
        for (uint32_t f = 0; f < stats.frames; ++f)
            row.framePercent.push_back(view.Percent(static_cast<int32_t>(f), line.column));
        stats.lines.push_back(std::move(row));
    }
    return stats;
}

CaptureFacts CollectFacts(const EventTrace& trace, const HandleTable& handles) {
    CaptureFacts facts;
    facts.file = trace.currentDataFile();
    facts.kernelVersion = trace.kernelVersion();
    facts.tracelensVersion = trace.tracelensVersion();
    facts.dataFileVersion = trace.dataFileVersion();
    facts.fileRecords = trace.fileRecordCount();
    // A negative record count is clamped to 0 before the unsigned cast.
    facts.decodedRecords = static_cast<uint32_t>(std::max(trace.recordCount(), 0));
    facts.firstTime = trace.firstTime();
    facts.lastTime = trace.lastTime();
    facts.tasks = trace.config().NumTasks();
    facts.handles = static_cast<uint32_t>(handles.pairs().size());
    return facts;
}

}  // namespace

LoadedCapture::LoadedCapture(Notifier& notifier)
    : trace_(notifier), kernel_(std::make_unique<KernelModel>(trace_.LiveConfig(), notifier)) {
    trace_.ResetCapture();
    trace_.SetReadScope({.keepRawBuffer = false});  // decoded from the mapped file, not a copy
    kernel_->state() = SessionState::From(trace_.config());
}

LoadedCapture::~LoadedCapture() = default;

ReadStatus LoadedCapture::Read(const std::string& path) {
    const ReadStatus status = trace_.ReadDataFile(path);
    // The session state is refreshed even after a failed read, so the kernel model matches
    // whatever config the trace now holds.
    kernel_->state() = SessionState::From(trace_.config());
    if (!Loaded(status))
        return status;
    // What the viewer's session does after a load when no plug-in answers.
    kernel_->handleTable().LoadFromCapture(trace_.tables());
    kernel_->SetKernelVersion(trace_.kernelVersion());
    kernel_->ResetPoolFlags();
    kernel_->SelectVersionViews();
    return status;
}

CaptureStats CollectCaptureStats(LoadedCapture& capture) {
    CaptureStats stats;
    stats.facts = CollectFacts(capture.trace(), capture.kernel().handleTable());
    // The timeline rows rely on the handle table and version views that Read set up.
    stats.lines = CollectLines(capture);
    stats.resources = CollectResources(capture.trace());
    stats.profile = CollectProfile(capture);
    return stats;
}

}  // namespace kvo::tool
