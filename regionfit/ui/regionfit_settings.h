#pragma once
// The per-user settings of the dialog: organisation "kvo", group "Regionfit".

#include <QString>

namespace regionfit {

struct RegionfitSettings {
    QString icfFileName;
    QString mapFileName;
    int guiOptions = 0;  // 1 = diagnostic file, 4 = ARMv8 listing

    // Reads the stored values; a first use (no configuration path yet) turns
    // diagnostics on, and the unused bit 2 is always cleared.
    static RegionfitSettings Load();
    void Save() const;
};

}  // namespace regionfit
