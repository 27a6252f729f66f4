/*
 * Draws the program icon in code and builds the about box from it, a line of text and an OK
 * button.
 */
#include "viewer/app/ui/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace kvo {

// Paints on a transparent 32 by 32 pixmap: a rounded frame, then three lines split in two; the gap
// shrinks down the icon, e.g. 8 to 14 at y 9, 14 to 17 at y 16, and none at y 23 where both parts
// meet at x 20.
QIcon ProgramIcon() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 30, 90), 1.5));
    p.setBrush(QColor(235, 240, 255));
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 4, 4);
    // Three timelines in the task, LSR and ISR colours.
    const QColor colours[3] = {QColor(0, 0, 230), QColor(0, 128, 0), QColor(255, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        const int y = 9 + i * 7;
        p.setPen(QPen(colours[i], 2));
        p.drawLine(5, y, 8 + i * 6, y);
        p.drawLine(14 + i * 3, y, 27, y);
    }
    // The painter is ended before the pixmap goes into the QIcon, so all drawing is finished in
    // it.
    p.end();
    return QIcon(pixmap);
}

// Every widget and layout is parented to the dialog, so Qt deletes them with it; OK is wired to
// accept, which closes a modal exec().
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Tracelens RUD"));
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* text = new QLabel(QString::fromLatin1(kText), this);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace kvo
