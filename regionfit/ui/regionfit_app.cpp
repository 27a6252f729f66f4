/*
 * Drives the program loop. Each pass builds a fresh dialog on the same settings object, so edits
 * from an earlier pass carry over, and an accepted dialog runs one optimisation.
 */
#include "regionfit/ui/regionfit_app.h"

#include <QFile>

#include "regionfit/optimize_request.h"
#include "regionfit/regionfit_run.h"
#include "regionfit/ui/dialog_services.h"
#include "regionfit/ui/regionfit_dlg.h"

namespace regionfit {

int CRegionfitApp::Run() {
    RegionfitSettings settings = RegionfitSettings::Load();
    for (;;) {
        CRegionfitDlg dialog(settings, services_);
        if (dialog.exec() != QDialog::Accepted) {
            return 0;  // Cancel: nothing is saved
        }
        int result = kRunDone;
        // The loop goes on only when the outcome asks for the dialog again.
        if (!OptimizeOnce(settings, &result)) {
            // The exit code is 0 only when the run reported kRunDone; any other result gives 1.
            return result == kRunDone ? 0 : 1;
        }
    }
}

bool CRegionfitApp::OptimizeOnce(const RegionfitSettings& settings, int* result) {
    // Paths are handed over in the local 8-bit file name encoding.
    const OptimizeOutcome outcome = Optimize(QFile::encodeName(settings.icfFileName).toStdString(),
                                             QFile::encodeName(settings.mapFileName).toStdString(),
                                             OptionsFromBits(settings.guiOptions));
    services_.ShowMessage(nullptr, QString::fromLocal8Bit(outcome.message));
    // Settings are saved after every run, whatever its result.
    settings.Save();
    if (result != nullptr) {
        *result = outcome.result;
    }
    return outcome.showAgain;
}

}  // namespace regionfit
