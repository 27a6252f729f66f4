#pragma once
// The owner-drawn list of the event buffer window: uniform rows one text line
// high, only the visible rows drawn, the selected row on yellow, a line down
// the left edge, one line per wheel notch.

#include <QListView>

#include "viewer/eventbuffer/event_buffer_log.h"
#include "viewer/eventbuffer/ui/event_buffer_list_model.h"

namespace kvo {

class CEventBufferListBox : public QListView {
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

  signals:
    // The user moved the selection (mouse or keys).
    void SelectionMoved(int row);

  protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

  private:
    void UpdateExtent();

    EventBufferLog& log_;
    EventBufferListModel model_;
    bool syncing_ = false;
};

}  // namespace kvo
