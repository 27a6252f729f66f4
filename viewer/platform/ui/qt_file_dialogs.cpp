/*
 * Builds and runs Qt's own non-native file dialogs from a FileDialogRequest. The filter string
 * becomes Qt name filters, the default extension becomes the dialog's suffix, and the initial file
 * or folder picks the starting place. OpenFile and SaveFile both go through Run, which shows the
 * dialog modally. Run returns the cleaned UTF-8 path with the default extension applied, or
 * nothing when the dialog is cancelled.
 */
#include "viewer/platform/ui/qt_file_dialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace kvo {

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QtFileDialogs::QtFileDialogs(QWidget* parent) : parent_(parent) {}

QStringList QtFileDialogs::ToQtNameFilters(std::string_view filter) {
    QStringList filters;
    for (const FileFilterEntry& entry : ParseFileFilter(filter)) {
        QStringList patterns;
        for (const std::string& pattern : entry.patterns)
            patterns << FromUtf8(pattern);
        const QString description = FromUtf8(entry.description).trimmed();
        const QString suffix = "(" + patterns.join(' ') + ")";
        // Descriptions often name their patterns already: "Files (*.kvo)".
        if (description.endsWith(suffix) || description.endsWith("(" + patterns.join(';') + ")")) {
            filters << description.left(description.lastIndexOf('(')) + suffix;
        } else {
            filters << description + " " + suffix;
        }
    }
    return filters;
}

std::unique_ptr<QFileDialog> QtFileDialogs::CreateDialog(bool save,
                                                         const FileDialogRequest& request) const {
    // parent_ is a QPointer, so a destroyed parent yields a dialog with no parent.
    auto dialog = std::make_unique<QFileDialog>(parent_.data());
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Replacing a file is confirmed by the dialog itself.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!request.title.empty())
        dialog->setWindowTitle(FromUtf8(request.title));
    const QStringList filters = ToQtNameFilters(request.filter);
    if (!filters.isEmpty())
        dialog->setNameFilters(filters);
    std::string_view extension = request.defaultExtension;
    // Leading dots are stripped, so ".kvo" and "..kvo" both give the suffix "kvo".
    while (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    if (!extension.empty()) {
        dialog->setDefaultSuffix(
            QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())));
    }
    // An initial file wins over an initial folder: its directory opens with its name preselected.
    if (!request.initialFile.empty()) {
        const QFileInfo initial(FromUtf8(request.initialFile));
        dialog->setDirectory(initial.absolutePath());
        dialog->selectFile(initial.fileName());
    } else if (!request.initialFolder.empty()) {
        dialog->setDirectory(FromUtf8(request.initialFolder));
    }
    return dialog;
}

std::optional<std::string> QtFileDialogs::Run(bool save, const FileDialogRequest& request) {
    const std::unique_ptr<QFileDialog> dialog = CreateDialog(save, request);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    // An accepted dialog with no selection counts as cancelled.
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    // cleanPath removes repeated separators and "." and ".." parts before the path is converted
    // back to UTF-8.
    const QByteArray path = QDir::cleanPath(chosen.front()).toUtf8();
    return ApplyDefaultExtension(
        std::string(path.constData(), static_cast<std::size_t>(path.size())),
        request.defaultExtension);
}

std::optional<std::string> QtFileDialogs::OpenFile(const FileDialogRequest& request) {
    return Run(false, request);
}

std::optional<std::string> QtFileDialogs::SaveFile(const FileDialogRequest& request) {
    return Run(true, request);
}

}  // namespace kvo
