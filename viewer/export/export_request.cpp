#include "viewer/export/export_request.h"

#include <filesystem>

namespace kvo {

FileDialogRequest ExportFileRequest(ExportFormat format, const std::string& dataFile) {
    FileDialogRequest request;
    std::filesystem::path offered(dataFile);
    if (format == ExportFormat::kTraceEventJson) {
        request.title = "Export as trace-event JSON";
        request.filter = "Trace-event JSON (*.json)|*.json";
        request.defaultExtension = "json";
        if (!offered.empty())
            offered.replace_extension("json");
    } else {
        // A folder: no extension is added, and a name of its own keeps it
        // apart from the capture file.
        request.title = "Export as CTF trace folder";
        request.filter = "CTF trace folder|*";
        if (!offered.empty())
            offered.replace_filename(offered.stem().string() + "-ctf");
    }
    if (!offered.empty())
        request.initialFile = offered.string();
    return request;
}

std::string ExportDoneText(const ExportResult& result, const std::string& path) {
    return "Exported " + std::to_string(result.events) + " events to " + path;
}

}  // namespace kvo
