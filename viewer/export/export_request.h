#pragma once
// The windows' Export command: the save dialog's request for a JSON file or
// a CTF folder, offered beside the capture and named after it, and the
// interface the windows export through.

#include <optional>
#include <string>

#include "viewer/export/capture_export.h"
#include "viewer/platform/file_dialogs.h"

namespace kvo {

FileDialogRequest ExportFileRequest(ExportFormat format, const std::string& dataFile);

// The status line after a successful export.
std::string ExportDoneText(const ExportResult& result, const std::string& path);

// What a window exports the loaded capture through.
class CaptureExporter {
  public:
    virtual ~CaptureExporter() = default;
    // Asks where to write; nothing when the user cancels.
    virtual std::optional<std::string> AskPath(ExportFormat format) = 0;
    virtual ExportResult Export(ExportFormat format, const std::string& path) = 0;
};

}  // namespace kvo
