/*
 * Builds the main dialog and ties it to a RegionfitSettings held by reference. Each edit to a path
 * field is written straight into the settings. The check boxes flip bits of guiOptions, and
 * RefreshChecks copies those bits back into the boxes. Browsing goes through DialogServices.
 * Optimize accepts and Cancel rejects; the caller then reads the settings.
 */
#include "regionfit/ui/regionfit_dlg.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "regionfit/optimize_request.h"
#include "regionfit/ui/app_icon.h"
#include "regionfit/ui/dialog_services.h"

namespace regionfit {

namespace {

// The dialog's size in dialog units (a quarter of the average character
// width across, an eighth of the line height down).
constexpr int kWidthUnits = 261;
constexpr int kHeightUnits = 155;

}  // namespace

CRegionfitDlg::CRegionfitDlg(RegionfitSettings& settings, DialogServices& services, QWidget* parent)
    : QDialog(parent), settings_(settings), services_(services) {
    setWindowTitle(QStringLiteral("Regionfit"));
    setWindowIcon(RegionfitIcon());

    // The fields start with the stored paths; textChanged is connected only later, so filling them
    // here writes nothing back.
    icfEdit_ = new QLineEdit(settings_.icfFileName, this);
    icfEdit_->setObjectName(QStringLiteral("icfFileName"));
    icfBrowse_ = new QToolButton(this);
    icfBrowse_->setText(QStringLiteral("..."));
    icfBrowse_->setObjectName(QStringLiteral("icfBrowse"));
    diagnosticsCheck_ = new QCheckBox(QStringLiteral("Create Diagnostic File"), this);
    armv8Check_ = new QCheckBox(QStringLiteral("Add ARMv8 Alignment Stats"), this);
    mapEdit_ = new QLineEdit(settings_.mapFileName, this);
    mapEdit_->setObjectName(QStringLiteral("mapFileName"));
    mapBrowse_ = new QToolButton(this);
    mapBrowse_->setText(QStringLiteral("..."));
    mapBrowse_->setObjectName(QStringLiteral("mapBrowse"));
    optimizeButton_ = new QPushButton(QStringLiteral("Optimize"), this);
    // As the default button, Optimize is pressed when Enter is hit in a line edit.
    optimizeButton_->setDefault(true);
    optimizeButton_->setAutoDefault(true);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), this);
    // Not auto-default, so giving Cancel or About focus does not take Enter away from Optimize.
    cancelButton_->setAutoDefault(false);
    // The about box is reached from a button here: there is no system menu.
    aboutButton_ = new QPushButton(QStringLiteral("&About Regionfit..."), this);
    aboutButton_->setAutoDefault(false);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("ICF file to Optimize"), this), 0, 0, 1, 2);
    grid->addWidget(icfEdit_, 1, 0);
    grid->addWidget(icfBrowse_, 1, 1);
    grid->addWidget(diagnosticsCheck_, 2, 0, 1, 2);
    grid->addWidget(armv8Check_, 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Optional .map file"), this), 4, 0, 1, 2);
    grid->addWidget(mapEdit_, 5, 0);
    grid->addWidget(mapBrowse_, 5, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(aboutButton_);
    buttons->addStretch(1);
    buttons->addWidget(optimizeButton_);
    buttons->addWidget(cancelButton_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    const QFontMetrics metrics(font());
    // Converts dialog units to pixels. For an average character width of 7 and a line height of 16
    // this gives 261*7/4 = 456 by 155*16/8 = 310.
    resize(kWidthUnits * metrics.averageCharWidth() / 4, kHeightUnits * metrics.height() / 8);

    // Every keystroke updates the settings, so they already hold the edits when the dialog closes
    // either way; the app saves them only after a run.
    connect(icfEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.icfFileName = text; });
    connect(mapEdit_, &QLineEdit::textChanged, this,
            [this](const QString& text) { settings_.mapFileName = text; });
    connect(icfBrowse_, &QToolButton::clicked, this, &CRegionfitDlg::BrowseIcf);
    connect(mapBrowse_, &QToolButton::clicked, this, &CRegionfitDlg::BrowseMap);
    // Uses clicked rather than toggled. The click has already flipped the box, and RefreshChecks
    // sets it again from the bits, so guiOptions decides the state. setChecked does not emit
    // clicked, so this cannot loop.
    connect(diagnosticsCheck_, &QCheckBox::clicked, this, &CRegionfitDlg::ToggleDiagnostics);
    connect(armv8Check_, &QCheckBox::clicked, this, &CRegionfitDlg::ToggleArmV8);
    connect(optimizeButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    connect(aboutButton_, &QPushButton::clicked, this, [this] { services_.ShowAbout(this); });

    // Shows the loaded bits and disables the ARMv8 box when diagnostics is off.
    RefreshChecks();
}

void CRegionfitDlg::BrowseIcf() {
    // The current field text is the starting point; cancelling leaves the field and the settings
    // unchanged.
    const std::optional<QString> path = services_.ChooseFile(
        this, FileChoice{QStringLiteral("ICF file to Optimize"), icfEdit_->text(),
                         QStringLiteral("Link Config File (*.icf)"), QStringLiteral("icf")});
    if (path) {
        // setText emits textChanged, which stores the new path in the settings.
        icfEdit_->setText(*path);
    }
}

void CRegionfitDlg::BrowseMap() {
    const std::optional<QString> path = services_.ChooseFile(
        this, FileChoice{QStringLiteral("Optional .map file"), mapEdit_->text(),
                         QStringLiteral("Map File (*.map)"), QStringLiteral("map")});
    if (path) {
        mapEdit_->setText(*path);
    }
}

void CRegionfitDlg::ToggleDiagnostics() {
    // XOR flips only this bit and leaves the other options as they are.
    settings_.guiOptions ^= kOptionDiagnostics;
    RefreshChecks();
}

void CRegionfitDlg::ToggleArmV8() {
    settings_.guiOptions ^= kOptionArmV8;
    RefreshChecks();
}

void CRegionfitDlg::RefreshChecks() {
    const bool diagnostics = (settings_.guiOptions & kOptionDiagnostics) != 0;
    diagnosticsCheck_->setChecked(diagnostics);
    armv8Check_->setChecked((settings_.guiOptions & kOptionArmV8) != 0);
    // The ARMv8 listing lives in the diagnostic file; its bit keeps its value.
    armv8Check_->setEnabled(diagnostics);
}

}  // namespace regionfit
