#pragma once
// Exports a loaded capture for other tools: a CTF 1.8 trace folder or a
// trace-event JSON file. The output appears whole or not at all: it is
// written beside its final name and renamed into place at the end.
//
// A window calls it with the session's capture and its name sources:
//     const ExportResult r = ExportCapture(trace, handles, errors, format, path);
//     if (!r.ok) notifier.Show(r.message);

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvo {

class EventTrace;
class HandleTable;
class kvoErrorsBaseClass;

enum class ExportFormat {
    kCtf,             // a folder: "metadata" and "stream_0"
    kTraceEventJson,  // one JSON file
};

// "ctf" or "json"; none for any other name.
std::optional<ExportFormat> ParseExportFormat(std::string_view name);

struct ExportResult {
    bool ok = false;
    std::string message;  // on failure: "<path>: <the system's reason>"
    uint64_t events = 0;  // listed lines exported
    uint64_t items = 0;   // CTF packets, or JSON events written
};

// Exports the decoded capture `trace` (lines built) to `path`. Names come
// from `handles` and `errors` as in the event listing (null errors: every
// error shows as a number). The lines are read in their present order.
ExportResult ExportCapture(const EventTrace& trace,
                           HandleTable& handles,
                           const kvoErrorsBaseClass* errors,
                           ExportFormat format,
                           const std::string& path);

}  // namespace kvo
