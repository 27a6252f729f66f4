#pragma once
// The Regionfit program flow: show the dialog, run on Optimize, tell the
// result, save the settings, and show the dialog again when a file was not found.

#include "regionfit/ui/regionfit_settings.h"

namespace regionfit {

class DialogServices;

class CRegionfitApp {
  public:
    explicit CRegionfitApp(DialogServices& services) : services_(services) {}

    // Runs until a run found its files or the user cancelled; gives the exit
    // code (0 after a successful run or Cancel, 1 after a failed run).
    int Run();

    // One press of Optimize with these settings: runs, shows the message,
    // saves the settings. True when the dialog is to be shown again.
    bool OptimizeOnce(const RegionfitSettings& settings, int* result = nullptr);

  private:
    DialogServices& services_;
};

}  // namespace regionfit
