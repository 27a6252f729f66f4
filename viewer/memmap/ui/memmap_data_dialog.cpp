/*
 * A non-modal dialog that lists the text lines of a memory dump. The user can change the unit and
 * byte order, read further up or down, and copy the text. dump_ takes the request and yields the
 * lines, and each change refills the list from dump_.Lines() while trying to keep the top line in
 * place. A note stays visible while listed bytes came without a live target.
 * CMemMapDataDialogParent keeps one dialog per numbered slot, reuses hidden ones, and asks its
 * slot bookkeeping which slot to fill and where to place a new dialog.
 */
#include "viewer/memmap/ui/memmap_data_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "viewer/platform/clipboard.h"
#include "viewer/platform/ui/qt_canvas.h"

namespace kvo {
namespace {

constexpr int kWheelLines = 4;
constexpr char kCountingNote[] =
    "No live target: the bytes below are a counting pattern (00 01 02 ...), not the "
    "target's memory.";

}  // namespace

CMemMapDataDialog::CMemMapDataDialog(bool targetBigEndian,
                                     TargetAccess* target,
                                     Clipboard* clipboard,
                                     QWidget* parent)
    : QDialog(parent), dump_(targetBigEndian), target_(target), clipboard_(clipboard) {
    setWindowTitle("Memory Map Data Dialog");
    setModal(false);
    list_ = new QListWidget(this);
    list_->setFont(QtCanvas::MakeQFont(Font{"Lucida Console", 13, kFontWeightNormal}));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);  // one step per line
    list_->setMinimumSize(870, 360);
    // Wheel events arrive at the viewport, not at the list itself, so the filter is installed
    // there.
    list_->viewport()->installEventFilter(this);

    units_ = new QButtonGroup(this);
    auto* buttons = new QHBoxLayout;
    const std::pair<const char*, DumpUnit> unitButtons[] = {{"8", DumpUnit::k8},
                                                            {"16", DumpUnit::k16},
                                                            {"32", DumpUnit::k32},
                                                            {"64", DumpUnit::k64},
                                                            {"Stack", DumpUnit::kStack}};
    for (const auto& [text, unit] : unitButtons) {
        auto* radio = new QRadioButton(text, this);
        // Each button's id is its DumpUnit value, so idClicked and units_->button() convert
        // directly between button and unit.
        units_->addButton(radio, static_cast<int>(unit));
        buttons->addWidget(radio);
    }
    bigEndian_ = new QCheckBox("Big Endian", this);
    bigEndian_->setChecked(targetBigEndian);
    buttons->addWidget(bigEndian_);
    buttons->addStretch();
    auto* copy = new QPushButton("Copy", this);
    auto* up = new QPushButton("Up", this);
    auto* down = new QPushButton("Down", this);
    auto* close = new QPushButton("Close", this);
    auto* cancel = new QPushButton("Cancel", this);
    close->setDefault(true);
    cancel->hide();
    for (QPushButton* b : {copy, up, down, close})
        buttons->addWidget(b);

    sourceNote_ = new QLabel(QString::fromLatin1(kCountingNote), this);
    sourceNote_->setWordWrap(true);
    QFont bold = sourceNote_->font();
    bold.setBold(true);
    sourceNote_->setFont(bold);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sourceNote_);
    layout->addWidget(list_);
    layout->addLayout(buttons);

    connect(units_, &QButtonGroup::idClicked, this,
            [this](int id) { ChooseUnit(static_cast<DumpUnit>(id)); });
    connect(bigEndian_, &QCheckBox::toggled, this, [this](bool on) { SetBigEndianChecked(on); });
    connect(copy, &QPushButton::clicked, this, [this] { PressCopy(); });
    connect(up, &QPushButton::clicked, this, [this] { PressUp(); });
    connect(down, &QPushButton::clicked, this, [this] { PressDown(); });
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
}

void CMemMapDataDialog::SetData(const DumpRequest& request) {
    dump_.SetData(request);
    setWindowTitle(QString::fromStdString(dump_.Caption()));
    // Checks the button of the unit dump_ settled on for this request. setChecked does not emit
    // idClicked, so the list is not refilled twice.
    if (QAbstractButton* b = units_->button(static_cast<int>(dump_.Unit())))
        b->setChecked(true);
    // Cleared so the note reflects only this request. It then sticks once any read happens without
    // a live target.
    madeUp_ = false;
    ShowSourceNote();
    Refill();
    SetTopLine(0);
}

void CMemMapDataDialog::ShowSourceNote() {
    // Without a live target the dump counts up from each address; say so
    // for as long as any such byte is listed.
    madeUp_ = madeUp_ || !IsLive(target_);
    sourceNote_->setVisible(madeUp_);
}

// With per-item scrolling, the scroll bar value is the index of the top line.
int CMemMapDataDialog::TopLine() const {
    return list_->verticalScrollBar()->value();
}

void CMemMapDataDialog::SetTopLine(int line) {
    list_->doItemsLayout();  // the scroll range follows the items only after layout
    QScrollBar* bar = list_->verticalScrollBar();
    bar->setValue(std::clamp(line, bar->minimum(), bar->maximum()));
}

void CMemMapDataDialog::Refill() {
    list_->clear();
    for (const DumpLine& line : dump_.Lines())
        list_->addItem(QString::fromStdString(line.text));
}

void CMemMapDataDialog::RefillKeepingTop() {
    // The top line index is kept, not an address, so after a unit or byte-order change the same
    // line number stays at the top.
    const int top = TopLine();
    Refill();
    SetTopLine(top);
}

void CMemMapDataDialog::ChooseUnit(DumpUnit unit) {
    dump_.SetUnit(unit);
    if (QAbstractButton* b = units_->button(static_cast<int>(unit)))
        b->setChecked(true);
    RefillKeepingTop();
}

void CMemMapDataDialog::SetBigEndianChecked(bool on) {
    // When called with a value that differs from the box, this only sets the box. The box's
    // toggled signal calls back with matching values, and that call does the work, so the view
    // changes once.
    if (bigEndian_->isChecked() != on) {
        bigEndian_->setChecked(on);  // toggles back into this function
        return;
    }
    dump_.SetBigEndianView(on);
    RefillKeepingTop();
}

void CMemMapDataDialog::PressUp() {
    // The lines are copied before the read so that KeepTopLine can map the old top line into the
    // new list.
    const std::vector<DumpLine> before = dump_.Lines();
    const int top = TopLine();
    // A read that returns 0 leaves the list and the note as they are.
    if (dump_.ReadUp(target_) == 0)
        return;
    ShowSourceNote();
    const std::vector<DumpLine> after = dump_.Lines();
    Refill();
    SetTopLine(static_cast<int>(dump_.KeepTopLine(before, static_cast<std::size_t>(top), after)));
}

void CMemMapDataDialog::PressDown() {
    if (dump_.ReadDown(target_) == 0)
        return;
    ShowSourceNote();
    RefillKeepingTop();
}

void CMemMapDataDialog::PressCopy() {
    if (clipboard_ != nullptr)
        clipboard_->SetText(dump_.CopyText());
}

bool CMemMapDataDialog::eventFilter(QObject* watched, QEvent* event) {
    // Every wheel event on the list is consumed, including one with zero vertical delta, so the
    // list's own wheel scrolling never runs. A positive delta moves 4 lines up.
    if (watched == list_->viewport() && event->type() == QEvent::Wheel) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const int delta = wheel->angleDelta().y();
        if (delta != 0)
            SetTopLine(TopLine() + (delta > 0 ? -kWheelLines : kWheelLines));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

CMemMapDataDialogParent::~CMemMapDataDialogParent() {
    // QPointer is null for a dialog already destroyed, and deleting null does nothing.
    for (QPointer<CMemMapDataDialog>& d : dialogs_)
        delete d.data();
}

// A dialog the user closed is only hidden, so its slot is reported as hidden before a slot is
// chosen.
void CMemMapDataDialogParent::SyncSlots() {
    for (int k = 1; k <= DumpSlots::kSlotCount; ++k) {
        CMemMapDataDialog* d = dialogs_[k - 1].data();
        if (d != nullptr && !d->isVisible())
            slots_.Hide(k);
    }
}

int CMemMapDataDialogParent::OpenDump(const DumpRequest& request, bool targetBigEndian) {
    SyncSlots();
    // Visible dialogs are raised first so that the one opened below ends up above them.
    for (QPointer<CMemMapDataDialog>& d : dialogs_) {
        if (d && d->isVisible())
            d->raise();
    }
    const int slot = slots_.Choose();
    QPointer<CMemMapDataDialog>& dialog = dialogs_[slot - 1];
    if (!dialog) {
        dialog = new CMemMapDataDialog(targetBigEndian, target_, clipboard_, owner_);
        // Closing only hides the dialog, so it can be reused for a later dump in this slot. Only a
        // newly created dialog is placed; a reused one keeps its position.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        const QSize size = dialog->sizeHint();
        const Rect place = slots_.PlaceNew(Size{size.width(), size.height()});
        dialog->move(place.left, place.top);
    }
    dialog->SetData(request);
    dialog->show();
    dialog->raise();
    slots_.Use(slot);
    return slot;
}

CMemMapDataDialog* CMemMapDataDialogParent::Dialog(int slot) const {
    // Out-of-range slots give null, as does a slot whose dialog was never made or was destroyed.
    if (slot < 1 || slot > DumpSlots::kSlotCount)
        return nullptr;
    return dialogs_[slot - 1].data();
}

}  // namespace kvo
