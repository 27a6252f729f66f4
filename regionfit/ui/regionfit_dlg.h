/*
 * Declares the main dialog. It keeps references to the caller's settings and to the dialog
 * services, so both must outlive it. Its accessors expose each child widget.
 */
#pragma once
// The Regionfit dialog: configuration file, optional map file and the two
// options. It edits a RegionfitSettings in place; Optimize accepts, Cancel rejects.

#include <QDialog>

#include "regionfit/ui/regionfit_settings.h"

// Forward declarations keep the widget headers out of every file that includes this one.
class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace regionfit {

class DialogServices;

class CRegionfitDlg : public QDialog {
    Q_OBJECT
  public:
    CRegionfitDlg(RegionfitSettings& settings, DialogServices& services, QWidget* parent = nullptr);

    // The widgets are children of the dialog and are deleted with it; callers must not delete
    // them.
    QLineEdit* IcfEdit() const { return icfEdit_; }
    QLineEdit* MapEdit() const { return mapEdit_; }
    QToolButton* IcfBrowseButton() const { return icfBrowse_; }
    QToolButton* MapBrowseButton() const { return mapBrowse_; }
    QCheckBox* DiagnosticsCheck() const { return diagnosticsCheck_; }
    QCheckBox* ArmV8Check() const { return armv8Check_; }
    QPushButton* OptimizeButton() const { return optimizeButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    QPushButton* AboutButton() const { return aboutButton_; }

  private:
    void BrowseIcf();
    void BrowseMap();
    void ToggleDiagnostics();
    void ToggleArmV8();
    void RefreshChecks();

    // The dialog writes into the caller's object, not into a copy.
    RegionfitSettings& settings_;
    DialogServices& services_;
    // Each stays null until the constructor creates the widget with the dialog as parent.
    QLineEdit* icfEdit_ = nullptr;
    QToolButton* icfBrowse_ = nullptr;
    QCheckBox* diagnosticsCheck_ = nullptr;
    QCheckBox* armv8Check_ = nullptr;
    QLineEdit* mapEdit_ = nullptr;
    QToolButton* mapBrowse_ = nullptr;
    QPushButton* optimizeButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QPushButton* aboutButton_ = nullptr;
};

}  // namespace regionfit
