#include "viewer/eventbuffer/ui/event_buffer_list_box.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>

#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {

namespace {

constexpr Color kSelectedBackground{255, 255, 0};
constexpr int kExtentSampleRows = 256;

Rect ToRect(const QRect& r) {
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Draws one row through the canvas and remembers the widest text it drew, so
// the horizontal extent grows to the widest line seen.
class LineDelegate : public QStyledItemDelegate {
  public:
    explicit LineDelegate(CEventBufferListBox& list) : QStyledItemDelegate(&list), list_(list) {}

    void paint(QPainter* painter,
               const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QColor colour = index.data(EventBufferListModel::kColourRole).value<QColor>();
        painter->save();
        painter->setFont(list_.font());
        QtCanvas canvas(*painter);
        const Rect item = ToRect(option.rect);
        const QColor base = list_.palette().color(QPalette::Base);
        const bool selected = option.state & QStyle::State_Selected;
        canvas.FillRect(item, selected ? kSelectedBackground
                                       : Color{static_cast<uint8_t>(base.red()),
                                               static_cast<uint8_t>(base.green()),
                                               static_cast<uint8_t>(base.blue())});
        painter->setPen(colour);
        const QFontMetrics fm = painter->fontMetrics();
        const int leading = std::max(fm.height() - QFontInfo(painter->font()).pixelSize(), 1);
        painter->drawText(QPoint(item.left + CEventBufferListBox::kTextIndent + 3,
                                 item.top + leading + fm.ascent()),
                          text);
        const int lineX = item.left + CEventBufferListBox::kTextIndent;
        canvas.DrawLine(Point{lineX, item.top}, Point{lineX, item.bottom}, Color{128, 128, 128});
        if (option.state & QStyle::State_HasFocus)
            canvas.DrawFocusRect(item);
        painter->restore();
        const int width = painter->fontMetrics().horizontalAdvance(text) +
                          2 * CEventBufferListBox::kTextIndent + 8;
        if (width > widest_) {
            widest_ = width;
            emit const_cast<LineDelegate*>(this)->sizeHintChanged(index);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return QSize(widest_, list_.RowHeight());
    }

    void SetWidest(int width) { widest_ = width; }

  private:
    CEventBufferListBox& list_;
    mutable int widest_ = 0;
};

}  // namespace

CEventBufferListBox::CEventBufferListBox(EventBufferLog& log, QWidget* parent)
    : QListView(parent), log_(log), model_(log) {
    setObjectName(QStringLiteral("eventList"));
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(new LineDelegate(*this));
    setModel(&model_);
    connect(itemDelegate(), &QAbstractItemDelegate::sizeHintChanged, this,
            [this](const QModelIndex&) { scheduleDelayedItemsLayout(); });
    log_.SetVisibleRows(VisibleRows());
}

int CEventBufferListBox::RowHeight() const {
    // Font height plus its internal leading (the part above the em square),
    // so underscores and descenders are not covered by the next row.
    const QFontMetrics fm(font());
    const int internalLeading = std::max(fm.height() - QFontInfo(font()).pixelSize(), 1);
    return std::max(fm.height() + internalLeading, 1);
}

int CEventBufferListBox::VisibleRows() const {
    return std::max(viewport()->height() / RowHeight(), 1);
}

void CEventBufferListBox::UpdateExtent() {
    const QFontMetrics fm(font());
    int widest = 0;
    const int rows = std::min(log_.Count(), kExtentSampleRows);
    for (int r = 0; r < rows; ++r) {
        widest =
            std::max(widest, fm.horizontalAdvance(QString::fromStdString(log_.lines().Text(r))));
    }
    static_cast<LineDelegate*>(itemDelegate())->SetWidest(widest + 2 * kTextIndent + 8);
}

void CEventBufferListBox::Reload() {
    syncing_ = true;
    UpdateExtent();
    model_.Reset();
    syncing_ = false;
    SyncFromLog();
}

void CEventBufferListBox::SyncFromLog() {
    syncing_ = true;
    executeDelayedItemsLayout();
    const int selected = log_.SelectedRow();
    if (selected >= 0) {
        const QModelIndex index = model_.index(selected);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clear();
    }
    verticalScrollBar()->setValue(log_.TopRow());
    if (selected >= 0)
        scrollTo(model_.index(selected), QAbstractItemView::EnsureVisible);
    log_.SetTopRow(TopRow());
    syncing_ = false;
    viewport()->update();
}

int CEventBufferListBox::TopRow() const {
    return verticalScrollBar()->value();
}

void CEventBufferListBox::SetTopRow(int row) {
    log_.SetTopRow(row);
    SyncFromLog();
}

void CEventBufferListBox::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - notches);
        event->accept();
        return;
    }
    QListView::wheelEvent(event);
}

void CEventBufferListBox::keyPressEvent(QKeyEvent* event) {
    QListView::keyPressEvent(event);
    // Focus alone makes the first line current without showing it; a move
    // key always shows the current line.
    switch (event->key()) {
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (currentIndex().isValid())
                scrollTo(currentIndex());
            break;
        default:
            break;
    }
}

void CEventBufferListBox::resizeEvent(QResizeEvent* event) {
    // A list showing its last line keeps showing it: the window is filled
    // before it gets its final size.
    QScrollBar* bar = verticalScrollBar();
    const bool lastLineShown = bar->value() >= bar->maximum();
    QListView::resizeEvent(event);
    log_.SetVisibleRows(VisibleRows());
    if (lastLineShown) {
        executeDelayedItemsLayout();
        bar->setValue(bar->maximum());
    }
}

void CEventBufferListBox::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    if (!syncing_)
        log_.SetTopRow(TopRow());
}

void CEventBufferListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    if (syncing_)
        return;
    log_.Select(current.isValid() ? current.row() : -1);
    emit SelectionMoved(log_.SelectedRow());
}

}  // namespace kvo
