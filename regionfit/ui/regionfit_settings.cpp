/*
 * Loads and saves the two paths and the option bits with QSettings under the "Regionfit" group,
 * normalising the options on load.
 */
#include "regionfit/ui/regionfit_settings.h"

#include <QSettings>

namespace regionfit {

namespace {

constexpr int kUnusedOptionBit = 2;

}  // namespace

RegionfitSettings RegionfitSettings::Load() {
    QSettings store(QStringLiteral("kvo"), QStringLiteral("Regionfit"));
    store.beginGroup(QStringLiteral("Regionfit"));
    RegionfitSettings settings;
    settings.icfFileName = store.value(QStringLiteral("icfFileName"), QString()).toString();
    settings.mapFileName = store.value(QStringLiteral("mapFileName"), QString()).toString();
    // With no stored value the options read as 0.
    settings.guiOptions = store.value(QStringLiteral("GuiOptions"), 0).toInt();
    store.endGroup();
    // An empty configuration path counts as first use: the options are replaced by 1, whatever was
    // stored.
    if (settings.icfFileName.isEmpty()) {
        settings.guiOptions = 1;
    }
    // Cleared after the first-use default, so the bit is off in every loaded value.
    settings.guiOptions &= ~kUnusedOptionBit;
    return settings;
}

void RegionfitSettings::Save() const {
    QSettings store(QStringLiteral("kvo"), QStringLiteral("Regionfit"));
    store.beginGroup(QStringLiteral("Regionfit"));
    store.setValue(QStringLiteral("icfFileName"), icfFileName);
    store.setValue(QStringLiteral("mapFileName"), mapFileName);
    store.setValue(QStringLiteral("GuiOptions"), guiOptions);
    store.endGroup();
    // sync writes to the store now instead of waiting for the object to be destroyed.
    store.sync();
}

}  // namespace regionfit
