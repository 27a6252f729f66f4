#pragma once
// The form inside the event buffer window: the find row (text, Next, Prev,
// Match case, Color) above the list, which fills the rest. A find walks the
// lines a slice at a time; one that needs more than a slice shows its
// progress in the find row, and Escape cancels it.

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "viewer/eventbuffer/event_buffer_log.h"
#include "viewer/eventbuffer/ui/event_buffer_list_box.h"

namespace kvo {

class CLogWindowView : public QWidget {
    Q_OBJECT
  public:
    enum ControlId : int {
        kFindNext = 1061,
        kFindPrev = 1062,
        kFindText = 1063,
        kMatchCase = 1064,
        kColour = 1065,
    };

    CLogWindowView(EventBufferLog& log, bool colour, QWidget* parent = nullptr);

    CEventBufferListBox* List() const { return list_; }
    QLineEdit* FindText() const { return findText_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* PrevButton() const { return prev_; }
    QCheckBox* MatchCase() const { return matchCase_; }
    QCheckBox* ColourBox() const { return colour_; }

    // Lines one slice of a find looks at before the window takes its events.
    static constexpr int32_t kSearchSlice = 20000;

    QProgressBar* SearchProgress() const { return progress_; }
    // Next (and F3) and Prev with the current find text.
    void FindNext();
    void FindPrevious();
    // Whether a find is still under way.
    bool Searching() const { return search_.has_value(); }
    // Stops a find under way; the selection stays as it was.
    void CancelFind();
    void SetSearchSlice(int32_t lines) { slice_ = std::max(lines, 1); }

  signals:
    // The Color box changed.
    void ColourToggled(bool on);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FindTyped(const QString& text);
    void StartFind(FindKind kind, const QString& text);
    void ContinueFind();

    EventBufferLog& log_;
    QLineEdit* findText_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* prev_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* colour_ = nullptr;
    CEventBufferListBox* list_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QTimer* searchTimer_ = nullptr;
    QShortcut* cancel_ = nullptr;
    std::optional<LineSearch> search_;
    int32_t slice_ = kSearchSlice;
};

}  // namespace kvo
