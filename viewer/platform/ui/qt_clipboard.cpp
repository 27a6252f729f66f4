#include "viewer/platform/ui/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

#include <memory>

namespace kvo {

bool QtClipboard::SetText(const std::string& text) {
    if (QGuiApplication::instance() == nullptr)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

bool QtClipboard::SetStreamedText(const PieceWriter& write) {
    if (QGuiApplication::instance() == nullptr)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    // Kept as UTF-8 bytes: a QString would take twice the room, and the
    // listing of a big capture runs to hundreds of megabytes.
    QByteArray bytes;
    write([&bytes](std::string_view piece) {
        bytes.append(piece.data(), static_cast<qsizetype>(piece.size()));
        return true;
    });
    auto data = std::make_unique<QMimeData>();
    data->setData(QStringLiteral("text/plain"), bytes);
    clipboard->setMimeData(data.release());
    return true;
}

}  // namespace kvo
