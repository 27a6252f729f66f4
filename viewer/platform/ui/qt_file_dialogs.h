#pragma once
// File open and save dialogs through QFileDialog (Qt's own dialog, the same
// on every desktop).

#include <QFileDialog>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/platform/file_dialogs.h"

namespace kvo {

class QtFileDialogs : public FileDialogs {
  public:
    explicit QtFileDialogs(QWidget* parent = nullptr);

    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;

    // The dialog OpenFile (save = false) or SaveFile runs, not yet shown.
    std::unique_ptr<QFileDialog> CreateDialog(bool save, const FileDialogRequest& request) const;

    // "description|pattern|..." as Qt name filters, "description (patterns)".
    static QStringList ToQtNameFilters(std::string_view filter);

  private:
    std::optional<std::string> Run(bool save, const FileDialogRequest& request);

    QPointer<QWidget> parent_;
};

}  // namespace kvo
