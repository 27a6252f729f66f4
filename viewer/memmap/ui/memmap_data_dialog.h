#pragma once
// The memory data dialog (a dump of one area in a list) and the parent that
// keeps up to four of them.

#include <QDialog>
#include <QPointer>

#include <array>

#include "viewer/memmap/dump_slots.h"
#include "viewer/memmap/memory_dump.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace kvo {

class Clipboard;
class TargetAccess;

class CMemMapDataDialog : public QDialog {
    Q_OBJECT
  public:
    CMemMapDataDialog(bool targetBigEndian,
                      TargetAccess* target,
                      Clipboard* clipboard,
                      QWidget* parent = nullptr);

    // Shows a new area: stack view for stacks, else 32-bit items.
    void SetData(const DumpRequest& request);

    const MemoryDump& Dump() const { return dump_; }
    QListWidget* List() const { return list_; }
    // The line above the list that says the bytes are made up (shown only
    // without a live target).
    QLabel* SourceNote() const { return sourceNote_; }
    int TopLine() const;
    void SetTopLine(int line);

    // The buttons, for the window's tests.
    void ChooseUnit(DumpUnit unit);
    void SetBigEndianChecked(bool on);
    void PressUp();
    void PressDown();
    void PressCopy();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Refill();
    void RefillKeepingTop();
    void ShowSourceNote();

    MemoryDump dump_;
    TargetAccess* target_;
    Clipboard* clipboard_;
    QListWidget* list_ = nullptr;
    QLabel* sourceNote_ = nullptr;
    bool madeUp_ = false;  // some listed bytes were not read from a target
    QButtonGroup* units_ = nullptr;
    QCheckBox* bigEndian_ = nullptr;
};

// Owns the four dialog slots.
class CMemMapDataDialogParent {
  public:
    CMemMapDataDialogParent(TargetAccess* target, Clipboard* clipboard, QWidget* owner)
        : target_(target), clipboard_(clipboard), owner_(owner) {}
    ~CMemMapDataDialogParent();

    // Opens the dump in the slot Choose() picks; gives that slot (1 to 4).
    int OpenDump(const DumpRequest& request, bool targetBigEndian);
    CMemMapDataDialog* Dialog(int slot) const;
    void SetTarget(TargetAccess* target) { target_ = target; }

  private:
    void SyncSlots();

    TargetAccess* target_;
    Clipboard* clipboard_;
    QWidget* owner_;
    DumpSlots slots_;
    std::array<QPointer<CMemMapDataDialog>, DumpSlots::kSlotCount> dialogs_{};
};

}  // namespace kvo
