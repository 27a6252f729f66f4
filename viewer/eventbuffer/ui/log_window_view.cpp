/*
 * Lays out the find row above the list box and runs finds against the log in slices. A find starts
 * from Next, Prev, F3, Return or each edit of the text, replaces any find under way, and runs its
 * first slice at once. Only when that slice does not finish does a zero-interval timer keep
 * calling ContinueFind, with the progress bar shown and the Escape shortcut enabled. When the
 * search ends it is dropped, and a found line is brought into view by syncing the list from the
 * log.
 */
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
// Courier families as the canvas maps them, 10 points, with a monospace hint so that a fallback
// face is also fixed width.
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
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("findProgress"));
    progress_->setFormat(QStringLiteral("Searching %p% (Esc cancels)"));
    progress_->setMinimumWidth(200);
    progress_->setRange(0, 1000);
    progress_->hide();
    findRow->addWidget(progress_);
    findRow->addStretch(1);

    list_ = new CEventBufferListBox(log_, this);
    list_->setFont(ListFont());
    // The model starts with the same colour flag as the Color box; the box's toggled handler keeps
    // the two in step afterwards.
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
    // The model's flag changes before ColourToggled goes out, so the frame's refill already sees
    // the new mode.
    connect(colour_, &QCheckBox::toggled, this, [this](bool on) {
        list_->Model().SetColour(on);
        emit ColourToggled(on);
    });
    // F3 and the Find key work anywhere in the window, not only from the Find field.
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), this);
    f3->setContext(Qt::WindowShortcut);
    connect(f3, &QShortcut::activated, this, &CLogWindowView::FindNext);
    auto* find = new QShortcut(QKeySequence(QKeySequence::Find), this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        findText_->setFocus(Qt::ShortcutFocusReason);
        findText_->selectAll();
    });

    searchTimer_ = new QTimer(this);
    // With interval 0 the timer fires each time the event loop is free, so one slice runs per pass
    // and input is handled between slices.
    searchTimer_->setInterval(0);
    connect(searchTimer_, &QTimer::timeout, this, &CLogWindowView::ContinueFind);
    // Only while a find is under way, so that Escape keeps its other uses.
    cancel_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    cancel_->setContext(Qt::WindowShortcut);
    cancel_->setEnabled(false);
    connect(cancel_, &QShortcut::activated, this, &CLogWindowView::CancelFind);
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
                // A fresh event with the same key and modifiers goes straight to the list, whose
                // own handler moves the view.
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

void CLogWindowView::FindNext() {
    StartFind(FindKind::kNext, findText_->text());
}

void CLogWindowView::FindPrevious() {
    StartFind(FindKind::kPrevious, findText_->text());
}

void CLogWindowView::FindTyped(const QString& text) {
    StartFind(FindKind::kTyped, text);
}

void CLogWindowView::StartFind(FindKind kind, const QString& text) {
    // A new find replaces one under way.
    CancelFind();
    search_ = log_.BeginFind(kind, text.toStdString(), matchCase_->isChecked());
    // When BeginFind gives no search, the find ends here without progress or timer.
    if (!search_)
        return;
    // The first slice at once: on all but big captures the find ends in it.
    ContinueFind();
    // The first slice may already end the search, which resets search_; then the progress bar is
    // never shown.
    if (!search_)
        return;
    progress_->setValue(0);
    progress_->show();
    cancel_->setEnabled(true);
    searchTimer_->start();
}

void CLogWindowView::ContinueFind() {
    if (!search_)
        return;
    const LineSearch::State state = log_.ContinueFind(*search_, slice_);
    if (state == LineSearch::State::kRunning) {
        const int64_t done = search_->LinesSearched();
        // Progress is in tenths of a percent to match the 0 to 1000 range: 50000 of 200000 lines
        // gives 250, shown as 25%; the max with 1 keeps a zero line count from dividing by zero.
        progress_->setValue(static_cast<int>(done * 1000 / std::max(search_->LineCount(), 1)));
        return;
    }
    // Found or not, the search is dropped first; only a found line moves the list to the log's new
    // selection.
    CancelFind();
    if (state == LineSearch::State::kFound)
        list_->SyncFromLog();
}

// With no find under way these steps leave everything as it was, so callers cancel without
// checking first.
void CLogWindowView::CancelFind() {
    searchTimer_->stop();
    search_.reset();
    cancel_->setEnabled(false);
    progress_->hide();
}

}  // namespace kvo
