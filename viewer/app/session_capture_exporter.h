#pragma once
// Exports the session's loaded capture for the windows' Export command,
// with the kernel model's names, through the session's save dialog.

#include "viewer/export/export_request.h"

namespace kvo {

class AppSession;

class SessionCaptureExporter final : public CaptureExporter {
  public:
    explicit SessionCaptureExporter(AppSession& session) : session_(session) {}

    std::optional<std::string> AskPath(ExportFormat format) override;
    ExportResult Export(ExportFormat format, const std::string& path) override;

  private:
    AppSession& session_;
};

}  // namespace kvo
