#pragma once
// The owner-drawn list of the event buffer window: uniform rows one text line
// high, only the visible rows drawn, the selected row on yellow, a line down
// the left edge, one line per wheel notch. Rows are placed by arithmetic, so
// ten million lines cost no per-row layout table.

#include <QAbstractItemView>

#include "viewer/eventbuffer/event_buffer_log.h"
#include "viewer/eventbuffer/ui/event_buffer_list_model.h"

namespace kvo {

class CEventBufferListBox : public QAbstractItemView {
    Q_OBJECT
  public:
    static constexpr int kControlId = 1046;
    // Pixels between the left line and the text.
    static constexpr int kTextIndent = 4;

    CEventBufferListBox(EventBufferLog& log, QWidget* parent = nullptr);

    EventBufferListModel& Model() { return model_; }
    // Item height: font height plus internal leading.
    int RowHeight() const;
    // Rows that fit in the view.
    int VisibleRows() const;

    // Rebuilds the rows after a refill and shows the log's top row.
    void Reload();
    // Makes the view follow the log's top row and selection.
    void SyncFromLog();
    int TopRow() const;
    void SetTopRow(int row);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;

  signals:
    // The user moved the selection (mouse or keys).
    void SelectionMoved(int row);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex&) const override { return false; }
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags flags) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

  private:
    void UpdateExtent();
    // Width of every row: the widest line seen, at least the view's width.
    int RowWidth() const;
    // The row shown at viewport height y (may lie outside the rows).
    int RowAtY(int y) const;

    EventBufferLog& log_;
    EventBufferListModel model_;
    bool syncing_ = false;
};

}  // namespace kvo
