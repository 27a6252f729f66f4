#pragma once
// An exporter whose save dialog is always cancelled, for window tests that
// do not export.

#include "viewer/export/export_request.h"

namespace kvo {

class CancelledExporter final : public CaptureExporter {
  public:
    std::optional<std::string> AskPath(ExportFormat) override { return std::nullopt; }
    ExportResult Export(ExportFormat, const std::string&) override { return {}; }
};

}  // namespace kvo
