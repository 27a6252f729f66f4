/*
 * Exports a capture to CTF or to trace event JSON. ExportCapture builds the event text and the
 * listed events once and hands them to one writer. Each writer works into a staged folder or file
 * that is committed only after writing. A failed open or commit, or a failed CTF write, becomes a
 * result holding only the error's message.
 */
#include "viewer/export/capture_export.h"

#include "viewer/capture/event_text.h"
#include "viewer/capture/event_trace.h"
#include "viewer/export/ctf_export.h"
#include "viewer/export/listed_events.h"
#include "viewer/export/staged_output.h"
#include "viewer/export/trace_event_export.h"
#include "viewer/kernel/handle_table.h"

namespace kvo {

namespace {

// Failure result: only the message is filled in.
ExportResult Failed(const OutputError& error) {
    ExportResult r;
    r.message = error.Message();
    return r;
}

ExportResult ExportCtf(const EventTrace& trace, ListedEvents& events, const std::string& path) {
    StagedFolder folder;
    if (auto error = folder.Open(path))
        return Failed(*error);
    CtfTotals totals;
    // The writer gets both the staged folder's path and the final path, and its totals give the
    // result's event and packet counts.
    if (auto error = WriteCtfTrace(trace, events, folder.path(), path, totals))
        return Failed(*error);
    if (auto error = folder.Commit())
        return Failed(*error);
    ExportResult r;
    r.ok = true;
    r.events = totals.events;
    r.items = totals.packets;
    return r;
}

ExportResult ExportJson(const EventTrace& trace, ListedEvents& events, const std::string& path) {
    StagedFile file;
    if (auto error = file.Open(path))
        return Failed(*error);
    TraceEventTotals totals;
    WriteTraceEventJson(trace, events, file.file(), totals);
    if (auto error = file.Commit())
        return Failed(*error);
    ExportResult r;
    r.ok = true;
    r.events = totals.listed;
    // Items counts runs, instants and counters together.
    r.items = totals.runs + totals.instants + totals.counters;
    return r;
}

}  // namespace

std::optional<ExportFormat> ParseExportFormat(std::string_view name) {
    if (name == "ctf")
        return ExportFormat::kCtf;
    if (name == "json")
        return ExportFormat::kTraceEventJson;
    return std::nullopt;
}

ExportResult ExportCapture(const EventTrace& trace,
                           HandleTable& handles,
                           const kvoErrorsBaseClass* errors,
                           ExportFormat format,
                           const std::string& path) {
    EventText text(trace, handles, errors);
    ListedEvents events(trace, text, handles);
    // Any format other than CTF goes to the JSON writer.
    return format == ExportFormat::kCtf ? ExportCtf(trace, events, path)
                                        : ExportJson(trace, events, path);
}

}  // namespace kvo
