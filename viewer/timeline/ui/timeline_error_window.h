#pragma once
// CTimelineErrorWindowFrame, the Event Error Window: the kernel's error
// buffer as text, oldest entry first, with vertical scrolling.

#include <QScrollBar>
#include <QWidget>

#include <mutex>
#include <string>
#include <vector>

#include "viewer/timeline/error_list.h"

namespace kvo {

class CTimelineErrorWindowFrame : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Event Error Window";

    // `source` must outlive the window.
    CTimelineErrorWindowFrame(ErrorBufferSource& source, std::string settingsPath, QWidget* owner);

    int32_t ContentHeight() const { return contentHeight_; }
    // The rows the next paint draws.
    std::vector<ErrorRow> Rows() const;
    int32_t ScrollY() const { return scrollY_; }
    QScrollBar* VBar() const { return vbar_; }
    // Vertical scroll: -/+18 per line, -/+90 per page.
    void ScrollLines(int32_t lines);
    void ScrollPages(int32_t pages);
    void Refresh();
    // Saves the placement and destroys the window for its owner.
    void CloseByOwner();

  signals:
    // The user closed the window (message 1299 to the owner).
    void ClosedByUser();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void ScrollTo(int32_t y);
    void UpdateBar();
    void SavePlacement();

    ErrorBufferSource& source_;
    std::string settingsPath_;
    QScrollBar* vbar_ = nullptr;
    int32_t contentHeight_ = 0;
    int32_t scrollY_ = 0;
    int32_t visibleHeight_ = 0;
    bool closingByOwner_ = false;
    bool syncing_ = false;
    std::mutex lock_;
};

}  // namespace kvo
