#pragma once
// The form inside the event buffer window: the find row (text, Next, Prev,
// Match case, Color) above the list, which fills the rest.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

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

    // Next (and F3) and Prev with the current find text.
    void FindNext();
    void FindPrevious();

  signals:
    // The Color box changed.
    void ColourToggled(bool on);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void FindTyped(const QString& text);
    void ShowFindResult(bool hit);

    EventBufferLog& log_;
    QLineEdit* findText_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* prev_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* colour_ = nullptr;
    CEventBufferListBox* list_ = nullptr;
};

}  // namespace kvo
