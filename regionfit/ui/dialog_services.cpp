/*
 * Implements the modal services with real Qt dialogs; each call blocks in exec() until the user
 * closes the box.
 */
#include "regionfit/ui/dialog_services.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "regionfit/ui/about_dlg.h"
#include "regionfit/ui/app_icon.h"

namespace regionfit {

void QtDialogServices::ShowMessage(QWidget* parent, const QString& text) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Regionfit"));
    // The drawn program icon takes the place of the standard message icon.
    box.setIconPixmap(RegionfitIcon().pixmap(32, 32));
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

std::optional<QString> QtDialogServices::ChooseFile(QWidget* parent, const FileChoice& choice) {
    QFileDialog dialog(parent, choice.title);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // AnyFile allows a name that does not exist yet to be returned, even though the dialog is in
    // open mode.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(choice.filter);
    dialog.setDefaultSuffix(choice.defaultSuffix);
    // With a current path, the dialog opens in that path's folder with its file name already
    // selected.
    if (!choice.currentPath.isEmpty()) {
        const QFileInfo current(choice.currentPath);
        dialog.setDirectory(current.absolutePath());
        dialog.selectFile(current.fileName());
    }
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList files = dialog.selectedFiles();
    // An accepted dialog that has no selected file still counts as no choice.
    if (files.isEmpty()) {
        return std::nullopt;
    }
    return files.first();
}

void QtDialogServices::ShowAbout(QWidget* parent) {
    CAboutDlg about(parent);
    about.exec();
}

}  // namespace regionfit
