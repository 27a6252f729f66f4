#pragma once
// The modal pieces the Regionfit dialog needs from the desktop: message boxes,
// the file-open dialog and the about box. Tests replace them so nothing blocks.

#include <optional>

#include <QString>

class QWidget;

namespace regionfit {

struct FileChoice {
    QString title;
    QString currentPath;
    QString filter;         // Qt form, e.g. "Link Config File (*.icf)"
    QString defaultSuffix;  // appended when the user types a name without one
};

class DialogServices {
  public:
    virtual ~DialogServices() = default;
    // A plain message with the program icon and an OK button.
    virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<QString> ChooseFile(QWidget* parent, const FileChoice& choice) = 0;
    virtual void ShowAbout(QWidget* parent) = 0;
};

// The real modal boxes and dialogs.
class QtDialogServices : public DialogServices {
  public:
    void ShowMessage(QWidget* parent, const QString& text) override;
    std::optional<QString> ChooseFile(QWidget* parent, const FileChoice& choice) override;
    void ShowAbout(QWidget* parent) override;
};

}  // namespace regionfit
