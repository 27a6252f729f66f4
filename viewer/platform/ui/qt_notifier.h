#pragma once
// User messages as a modal message box with an OK button and the program's
// icon.

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>

#include "viewer/platform/notifier.h"

namespace kvo {

class QtNotifier : public Notifier {
  public:
    // `parent` may be null or go away before the notifier; an empty title
    // uses the application's display name.
    explicit QtNotifier(QWidget* parent = nullptr, QString title = QString());

    // Shows the box and returns when it is closed.
    void Show(const std::string& text) override;

    // The box Show runs, not yet shown.
    std::unique_ptr<QMessageBox> CreateBox(const std::string& text) const;

    // The text as the box shows it: UTF-8 decoded, "\r\n" and lone "\r" as
    // line breaks.
    static QString DisplayText(const std::string& text);

  private:
    QPointer<QWidget> parent_;
    QString title_;
};

}  // namespace kvo
