#pragma once
// CTimelineDataWindowFrame, the Event Detail Window: a small window that
// shows the detail text of the event under the pointer. Following the
// pointer it is a caption-less popup that never takes the focus; otherwise
// an ordinary tool window with a saved placement.

#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "viewer/capture/line_model.h"
#include "viewer/timeline/detail_view.h"

namespace kvo {

class CTimelineDataWindowFrame : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Event Detail Window";

    // `settingsPath` is where a window that does not follow the pointer
    // keeps its placement; `source` must outlive the window.
    CTimelineDataWindowFrame(bool followsPointer,
                             EventDetailSource& source,
                             std::string settingsPath,
                             QWidget* owner);

    bool FollowsPointer() const { return followsPointer_; }
    void SetEvent(int32_t recordIndex, const EVENT_LIST_TYPE* line);
    int32_t RecordIndex() const { return recordIndex_; }
    // Shows without activating; a hide while hidden does nothing.
    void ShowDetail(bool visible);
    // Window message 1034.
    void Refresh();
    // Destroys the window for its owner (no closed notice).
    void CloseByOwner(bool savePlacement);
    std::vector<std::string> Lines() const;

  signals:
    // The user closed the window (message 1298 to the owner).
    void ClosedByUser();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void SavePlacement();

    bool followsPointer_;
    EventDetailSource& source_;
    std::string settingsPath_;
    int32_t recordIndex_ = 0;
    const EVENT_LIST_TYPE* line_ = nullptr;
    bool hidden_ = true;
    bool closingByOwner_ = false;
    std::mutex lock_;
};

}  // namespace kvo
