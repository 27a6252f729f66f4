/*
 * Connects the session to the capture export: AskPath asks the session's save dialog for a path
 * built from the format and the current data file, and Export checks that a capture is loaded
 * before handing the trace and the kernel's handle and error tables to ExportCapture.
 */
#include "viewer/app/session_capture_exporter.h"

#include "viewer/app/app_session.h"
#include "viewer/platform/file_dialogs.h"

namespace kvo {

std::optional<std::string> SessionCaptureExporter::AskPath(ExportFormat format) {
    // Without a files object an empty data file path goes into the request.
    const std::string dataFile = session_.files() ? session_.files()->path() : std::string();
    return session_.dialogs().SaveFile(ExportFileRequest(format, dataFile));
}

ExportResult SessionCaptureExporter::Export(ExportFormat format, const std::string& path) {
    EventTrace* trace = session_.trace();
    KernelModel* kernel = session_.kernel();
    // A missing trace, a missing kernel or a capture not yet loaded all give a default result
    // whose message names the path.
    if (trace == nullptr || kernel == nullptr || !trace->flags().dataLoaded) {
        ExportResult result;
        result.message = path + ": no capture is loaded";
        return result;
    }
    return ExportCapture(*trace, kernel->handleTable(), kernel->errorTable(), format, path);
}

}  // namespace kvo
