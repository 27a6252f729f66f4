/*
 * Shows the event buffer's lines as fixed-height rows scrolled a whole row at a time, with
 * EventBufferLog holding the top row, the selected row and the visible row count. SyncFromLog
 * pushes the log's state into the view with syncing_ set so the view's own notifications do not
 * write back; user scrolling and cursor moves reach the log through scrollContentsBy and
 * currentChanged. LineDelegate paints each row and remembers the widest text painted, which sets
 * the row width and the horizontal scroll range. Row geometry is the row index times one row
 * height, never per-item sizes.
 */
#include "viewer/eventbuffer/ui/event_buffer_list_box.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <cstdint>
#include <limits>

#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {

namespace {

constexpr Color kSelectedBackground{255, 255, 0};
// Only this many leading lines are measured at a reload; wider lines further down widen the extent
// once painted.
constexpr int kExtentSampleRows = 256;

// Pixel distances of rows far from the view (a hundred million rows reach
// beyond int), kept where adding a view's size cannot overflow.
int ClampedPixels(int64_t pixels) {
    // A quarter of INT_MAX leaves room to add view sizes: row 100,000,000 at 16 px is 1.6e9 px,
    // clamped to 536,870,911.
    constexpr int64_t kFar = std::numeric_limits<int>::max() / 4;
    return static_cast<int>(std::clamp(pixels, -kFar, kFar));
}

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
        // Same leading that RowHeight adds, placed above the ascent so the text keeps clear of the
        // row above.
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
        // The width adds the indent on both sides plus 8 px; only growth emits sizeHintChanged,
        // which the constructor connects to a delayed relayout.
        if (width > widest_) {
            widest_ = width;
            // paint is const, yet the signal must be emitted from it.
            emit const_cast<LineDelegate*>(this)->sizeHintChanged(index);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        // Every row has the same height; the width is the widest line painted or sampled.
        return QSize(widest_, list_.RowHeight());
    }

    void SetWidest(int width) { widest_ = width; }
    int Widest() const { return widest_; }

  private:
    CEventBufferListBox& list_;
    mutable int widest_ = 0;
};

// The list's own delegate; null while the base class is still setting the
// view up (its geometry updates come before the delegate is installed).
LineDelegate* LineDelegateOf(const QAbstractItemView& view) {
    return dynamic_cast<LineDelegate*>(view.itemDelegate());
}

// Width of the widest line seen so far, 0 before the delegate exists.
int WidestLine(const QAbstractItemView& view) {
    const LineDelegate* delegate = LineDelegateOf(view);
    return delegate != nullptr ? delegate->Widest() : 0;
}

}  // namespace

CEventBufferListBox::CEventBufferListBox(EventBufferLog& log, QWidget* parent)
    : QAbstractItemView(parent), log_(log), model_(log) {
    setObjectName(QStringLiteral("eventList"));
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setItemDelegate(new LineDelegate(*this));
    setModel(&model_);
    // A newly widest line schedules a layout whose updateGeometries widens the horizontal range.
    connect(itemDelegate(), &QAbstractItemDelegate::sizeHintChanged, this,
            [this](const QModelIndex&) { scheduleDelayedItemsLayout(); });
    // The log learns the visible row count here and again after each resize.
    log_.SetVisibleRows(VisibleRows());
}

int CEventBufferListBox::RowHeight() const {
    // Font height plus its internal leading (the part above the em square),
    // so underscores and descenders are not covered by the next row.
    const QFontMetrics fm(font());
    const int internalLeading = std::max(fm.height() - QFontInfo(font()).pixelSize(), 1);
    // For example height 16 and pixel size 13 give leading 3 and rows of 19 px; leading is at
    // least 1.
    return std::max(fm.height() + internalLeading, 1);
}

int CEventBufferListBox::VisibleRows() const {
    // Integer division leaves out a partly shown bottom row; at least 1 even when the viewport is
    // shorter than a row.
    return std::max(viewport()->height() / RowHeight(), 1);
}

void CEventBufferListBox::UpdateExtent() {
    const QFontMetrics fm(font());
    int widest = 0;
    // Samples only the first rows, so reloading a huge listing stays cheap.
    const int rows = std::min(log_.Count(), kExtentSampleRows);
    for (int r = 0; r < rows; ++r) {
        widest =
            std::max(widest, fm.horizontalAdvance(QString::fromStdString(log_.lines().Text(r))));
    }
    if (LineDelegate* delegate = LineDelegateOf(*this))
        delegate->SetWidest(widest + 2 * kTextIndent + 8);
}

void CEventBufferListBox::Reload() {
    // The extent is set before the model reset so the relayout it causes sees the new width;
    // syncing_ keeps changes caused by the reset out of the log.
    syncing_ = true;
    UpdateExtent();
    model_.Reset();
    syncing_ = false;
    SyncFromLog();
}

void CEventBufferListBox::SyncFromLog() {
    syncing_ = true;
    // Runs pending layout first so the scroll bar range matches the current row count; otherwise
    // setValue would clamp the top row to a stale range.
    executeDelayedItemsLayout();
    const int selected = log_.SelectedRow();
    if (selected >= 0) {
        const QModelIndex index = model_.index(selected);
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        selectionModel()->clear();
    }
    // The log's top row goes in first; scrollTo then moves it only when the selected row lies
    // outside the view.
    verticalScrollBar()->setValue(log_.TopRow());
    if (selected >= 0)
        scrollTo(model_.index(selected), QAbstractItemView::EnsureVisible);
    // Writes back the top row as the scroll bar clamped it, so the log never keeps a row the bar
    // rejected.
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
    // One notch of 120 units scrolls one row, so 360 moves up three rows; deltas below 120 go to
    // the base class.
    const int notches = event->angleDelta().y() / 120;
    if (notches != 0) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() - notches);
        event->accept();
        return;
    }
    QAbstractItemView::wheelEvent(event);
}

void CEventBufferListBox::keyPressEvent(QKeyEvent* event) {
    QAbstractItemView::keyPressEvent(event);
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
    // Read before the base resize changes the scroll range.
    const bool lastLineShown = bar->value() >= bar->maximum();
    QAbstractItemView::resizeEvent(event);
    log_.SetVisibleRows(VisibleRows());
    if (lastLineShown) {
        // The new range must be in place before the bar is pinned to its maximum.
        executeDelayedItemsLayout();
        bar->setValue(bar->maximum());
    }
}

void CEventBufferListBox::scrollContentsBy(int dx, int dy) {
    QAbstractItemView::scrollContentsBy(dx, dy);
    // Only user scrolling reaches the log here; SyncFromLog writes the log itself.
    if (!syncing_)
        log_.SetTopRow(TopRow());
}

void CEventBufferListBox::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (syncing_)
        return;
    // A cleared current index records -1; the signal carries the row the log then holds.
    log_.Select(current.isValid() ? current.row() : -1);
    emit SelectionMoved(log_.SelectedRow());
}

int CEventBufferListBox::RowWidth() const {
    // Rows are at least viewport-wide so the selected fill spans the whole view.
    return std::max(WidestLine(*this), viewport()->width());
}

int CEventBufferListBox::RowAtY(int y) const {
    const int height = RowHeight();
    // Rounds down for rows above the view too.
    return TopRow() + (y >= 0 ? y / height : (y - height + 1) / height);
}

QRect CEventBufferListBox::visualRect(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != &model_ || index.row() >= model_.rowCount())
        return {};
    const int height = RowHeight();
    // 64-bit so a row far from the top times the height cannot overflow before clamping.
    const int64_t y = static_cast<int64_t>(index.row() - TopRow()) * height;
    return QRect(-horizontalOffset(), ClampedPixels(y), RowWidth(), height);
}

void CEventBufferListBox::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid())
        return;
    const int row = index.row();
    const int visible = VisibleRows();
    int top = TopRow();
    switch (hint) {
        case PositionAtTop:
            top = row;
            break;
        case PositionAtBottom:
            // With 10 visible rows, row 50 gives top 41, making row 50 the last one shown.
            top = row - visible + 1;
            break;
        case PositionAtCenter:
            top = row - visible / 2;
            break;
        case EnsureVisible:
            if (row < top)
                top = row;
            else if (row >= top + visible)
                top = row - visible + 1;
            break;
    }
    // Rows are at least as wide as the view: showing one shows its start.
    horizontalScrollBar()->setValue(0);
    // The scroll bar clamps the top to its range, so negative tops near the start become 0.
    verticalScrollBar()->setValue(top);
}

QModelIndex CEventBufferListBox::indexAt(const QPoint& point) const {
    const int row = RowAtY(point.y());
    if (point.y() < 0 || row < 0 || row >= model_.rowCount() ||
        point.x() + horizontalOffset() >= RowWidth())
        return {};
    return model_.index(row);
}

QModelIndex CEventBufferListBox::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    const int rows = model_.rowCount();
    if (rows <= 0)
        return {};
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return model_.index(0);
    // A page moves one row less than is visible, so one line of the old page stays in view: 20
    // visible rows move 19.
    const int page = std::max(VisibleRows() - 1, 1);
    int row = current.row();
    switch (action) {
        case MoveUp:
        case MovePrevious:
            --row;
            break;
        case MoveDown:
        case MoveNext:
            ++row;
            break;
        case MovePageUp:
            row -= page;
            break;
        case MovePageDown:
            row += page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    // Moves past either end stop at the first or last row.
    return model_.index(std::clamp(row, 0, rows - 1));
}

int CEventBufferListBox::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int CEventBufferListBox::verticalOffset() const {
    // Pixel offset derived from the top row, clamped the same way as visualRect.
    return ClampedPixels(static_cast<int64_t>(TopRow()) * RowHeight());
}

void CEventBufferListBox::setSelection(const QRect& rect,
                                       QItemSelectionModel::SelectionFlags flags) {
    const QRect area = rect.normalized();
    // The area is clipped at the view's top, so rows above the view are never selected; an area
    // wholly above selects nothing.
    const int first = std::max(RowAtY(std::max(area.top(), 0)), 0);
    const int last = std::min(RowAtY(area.bottom()), model_.rowCount() - 1);
    QItemSelection selection;
    if (area.bottom() >= 0 && first <= last)
        selection.select(model_.index(first), model_.index(last));
    // An empty selection still goes to select so flags such as Clear take effect.
    selectionModel()->select(selection, flags);
}

QRegion CEventBufferListBox::visualRegionForSelection(const QItemSelection& selection) const {
    // Only the rows in view (and one beyond) can show.
    const int top = TopRow();
    const int bottom = top + VisibleRows();
    QRegion region;
    for (const QItemSelectionRange& range : selection) {
        const int first = std::max(range.top(), top);
        const int last = std::min(range.bottom(), bottom);
        if (first <= last)
            region += visualRect(model_.index(first)).united(visualRect(model_.index(last)));
    }
    return region;
}

void CEventBufferListBox::updateGeometries() {
    const int visible = VisibleRows();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setSingleStep(1);
    vertical->setPageStep(visible);
    // The range ends where the last row sits at the bottom: 1000 rows with 20 visible give 0 to
    // 980.
    vertical->setRange(0, std::max(model_.rowCount() - visible, 0));
    QScrollBar* horizontal = horizontalScrollBar();
    const int width = viewport()->width();
    horizontal->setSingleStep(std::max(QFontMetrics(font()).averageCharWidth(), 1));
    horizontal->setPageStep(width);
    // Zero range when every line seen fits in the viewport.
    horizontal->setRange(0, std::max(WidestLine(*this) - width, 0));
    QAbstractItemView::updateGeometries();
}

void CEventBufferListBox::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    // Only rows meeting the update rectangle are painted, each through the delegate with selection
    // and focus state set here.
    const int first = std::max(RowAtY(area.top()), 0);
    const int last = std::min(RowAtY(area.bottom()), model_.rowCount() - 1);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    // The focus frame needs focus on the list or its viewport and a valid current row.
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model_.index(row);
        QStyleOptionViewItem item = option;
        item.rect = visualRect(index);
        if (selectionModel()->isSelected(index))
            item.state |= QStyle::State_Selected;
        if (focus && index == current)
            item.state |= QStyle::State_HasFocus;
        itemDelegate()->paint(&painter, item, index);
    }
}

}  // namespace kvo
