#include "viewer/eventbuffer/ui/log_window_view.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {

namespace {
QFont ListFont() {
    QFont font;
    font.setFamilies(QtCanvas::FamiliesForFace("Courier"));
    font.setPointSize(10);
    font.setStyleHint(QFont::Monospace);
    return font;
}
}  // namespace

CLogWindowView::CLogWindowView(EventBufferLog& log, bool colour, QWidget* parent)
    : QWidget(parent), log_(log) {
    auto* findRow = new QHBoxLayout;
    findRow->setContentsMargins(4, 4, 4, 2);
    findRow->addWidget(new QLabel(QStringLiteral("Find:"), this));
    findText_ = new QLineEdit(this);
    findText_->setObjectName(QStringLiteral("findText"));
    findText_->setMinimumWidth(220);
    findRow->addWidget(findText_, 1);
    next_ = new QPushButton(QStringLiteral("Next"), this);
    prev_ = new QPushButton(QStringLiteral("Prev"), this);
    matchCase_ = new QCheckBox(QStringLiteral("Match case"), this);
    colour_ = new QCheckBox(QStringLiteral("Color"), this);
    colour_->setChecked(colour);
    findRow->addWidget(next_);
    findRow->addWidget(prev_);
    findRow->addSpacing(8);
    findRow->addWidget(matchCase_);
    findRow->addWidget(colour_);
    findRow->addStretch(1);

    list_ = new CEventBufferListBox(log_, this);
    list_->setFont(ListFont());
    list_->Model().SetColour(colour);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(findRow);
    layout->addWidget(list_, 1);

    connect(next_, &QPushButton::clicked, this, &CLogWindowView::FindNext);
    connect(prev_, &QPushButton::clicked, this, &CLogWindowView::FindPrevious);
    connect(findText_, &QLineEdit::textEdited, this, &CLogWindowView::FindTyped);
    connect(findText_, &QLineEdit::returnPressed, this, &CLogWindowView::FindNext);
    connect(colour_, &QCheckBox::toggled, this, [this](bool on) {
        list_->Model().SetColour(on);
        emit ColourToggled(on);
    });
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3->setContext(Qt::WindowShortcut);
    connect(f3, &QShortcut::activated, this, &CLogWindowView::FindNext);
    auto* find = new QShortcut(QKeySequence(QKeySequence::Find), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        findText_->setFocus(Qt::ShortcutFocusReason);
        findText_->selectAll();
    });
}

void CLogWindowView::keyPressEvent(QKeyEvent* event) {
    // Page keys the Find field or a button leaves unused, and Home and End
    // from a button, move the list.
    switch (event->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            if (!list_->hasFocus()) {
                QKeyEvent copy(event->type(), event->key(), event->modifiers());
                QApplication::sendEvent(list_, &copy);
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void CLogWindowView::ShowFindResult(bool hit) {
    if (hit)
        list_->SyncFromLog();
}

void CLogWindowView::FindNext() {
    ShowFindResult(log_.FindNext(findText_->text().toStdString(), matchCase_->isChecked()));
}

void CLogWindowView::FindPrevious() {
    ShowFindResult(log_.FindPrevious(findText_->text().toStdString(), matchCase_->isChecked()));
}

void CLogWindowView::FindTyped(const QString& text) {
    ShowFindResult(log_.FindWhileTyping(text.toStdString(), matchCase_->isChecked()));
}

}  // namespace kvo
