/*
 * Shows a plain-text message in an application-modal box with one OK button, which both Enter and
 * Escape choose. The title falls back to the application's display name. When the application has
 * a window icon, it replaces the standard information icon.
 */
#include "viewer/platform/ui/qt_notifier.h"

#include <QApplication>
#include <QIcon>
#include <QPushButton>

namespace kvo {

QtNotifier::QtNotifier(QWidget* parent, QString title)
    : parent_(parent), title_(std::move(title)) {}

QString QtNotifier::DisplayText(const std::string& text) {
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // CRLF is replaced first and lone CR after, so "a\r\nb" gets one line break, not two.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

std::unique_ptr<QMessageBox> QtNotifier::CreateBox(const std::string& text) const {
    auto box = std::make_unique<QMessageBox>(parent_.data());
    box->setWindowTitle(title_.isEmpty() ? QApplication::applicationDisplayName() : title_);
    box->setTextFormat(Qt::PlainText);  // paths and names are not markup
    box->setText(DisplayText(text));
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        box->setWindowIcon(icon);
        box->setIconPixmap(icon.pixmap(32, 32));
    } else {
        box->setIcon(QMessageBox::Information);
    }
    return box;
}

void QtNotifier::Show(const std::string& text) {
    const std::unique_ptr<QMessageBox> box = CreateBox(text);
    box->exec();
}

}  // namespace kvo
