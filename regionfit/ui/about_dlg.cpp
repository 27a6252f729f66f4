/*
 * Builds the about box: a 32-pixel copy of the drawn program icon next to the name and version
 * label, with an OK button that accepts the dialog.
 */
#include "regionfit/ui/about_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "regionfit/ui/app_icon.h"

namespace regionfit {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Regionfit"));
    auto* icon = new QLabel(this);
    icon->setPixmap(RegionfitIcon().pixmap(32, 32));
    auto* text = new QLabel(QStringLiteral("Regionfit, Version 1.0"), this);
    // With this object name the label can be looked up with findChild.
    text->setObjectName(QStringLiteral("aboutText"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    // Stretch factor 1 gives the text all the width the icon does not use.
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

}  // namespace regionfit
