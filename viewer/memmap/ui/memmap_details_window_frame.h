#pragma once
// The small caption-less window that follows the pointer over the memory
// map and shows the detail text of the area under it.

#include <QWidget>

#include <string>
#include <vector>

#include "viewer/memmap/memmap_detail.h"

namespace kvo {

class CMemMapDetailsWindowFrame : public QWidget {
    Q_OBJECT
  public:
    explicit CMemMapDetailsWindowFrame(QWidget* owner);

    // Moves next to the pointer (`pointer` in the owner's client
    // coordinates, `client` the owner's client size) and shows `lines`.
    void Follow(QPoint pointer,
                QSize client,
                const QWidget* clientWidget,
                const std::vector<std::string>& lines);
    const std::vector<std::string>& Lines() const { return lines_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::string> lines_;
};

// Which side of the pointer the detail window stands on, kept for the
// whole program as the pointer-following windows do.
DetailPlacement& MemMapDetailSides();

}  // namespace kvo
