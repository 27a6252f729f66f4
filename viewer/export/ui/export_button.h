#pragma once
// The Export button of the analysis windows' tool bars: a menu with the two
// formats, and the report of what an export did.

#include <functional>

#include "viewer/export/export_request.h"

class QAction;
class QMainWindow;
class QToolBar;

namespace kvo {

class Notifier;

struct ExportActions {
    QAction* ctf = nullptr;
    QAction* json = nullptr;
};

// Adds the button to `bar`, before `before` (null: at the end); choosing a
// format calls `run` with it.
ExportActions AddExportButton(QToolBar& bar,
                              std::function<void(ExportFormat)> run,
                              QAction* before = nullptr);

// The Export command: asks for the output, exports under a wait cursor and
// reports a failure through the notifier (file name and reason), a success
// in the window's status bar.
void RunExportCommand(QMainWindow& window,
                      CaptureExporter& exporter,
                      Notifier& notifier,
                      ExportFormat format);

}  // namespace kvo
