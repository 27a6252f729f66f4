/*
 * Shows the options as widgets bound to an OptionDlgModel. Build creates the controls, files each
 * under its numeric id in controls_ (and each event box under its bit in eventBoxes_) with the
 * object name "control<id>", and wires every click straight to the model. Initialise then copies
 * the model's state into the controls, so Build must run first. Two layouts exist; MakeOptionDlg
 * picks the class from the kernel version. Font size and guideline changes are applied to the
 * model at once and also re-emitted as signals.
 */
#include "viewer/app/ui/option_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kvo {

namespace {

// Dialog units of the layouts, converted with the dialog font's metrics.
QSize DialogUnitsToPixels(const QFont& font, int width, int height) {
    // A horizontal unit is a quarter of the average character width and a vertical unit an eighth
    // of the font height, each at least 1 pixel. With a width of 6 and a height of 13, 215 x 206
    // units become 322 x 334 pixels after integer division.
    const QFontMetrics metrics(font);
    const int baseX = std::max(1, metrics.averageCharWidth());
    const int baseY = std::max(1, metrics.height());
    return QSize(width * baseX / 4, height * baseY / 8);
}

QString ControlName(int id) {
    // For example, id 1 gives "control1", the name of the OK button.
    return QStringLiteral("control%1").arg(id);
}

}  // namespace

COptionDlg::COptionDlg(OptionDlgContext context, QWidget* parent)
    : COptionDlg(OptionLayout::kOlder, std::move(context), parent) {}

COptionDlg::COptionDlg(OptionLayout layout, OptionDlgContext context, QWidget* parent)
    : QDialog(parent), model_(std::make_unique<OptionDlgModel>(layout, std::move(context))) {
    // model_ is built in the initialiser list, so both steps can use it; Initialise fills widgets
    // that only Build creates.
    Build();
    Initialise();
}

COptionDlg::~COptionDlg() {
    // Hiding the dialog moves the focus out of the font box, which can
    // report a choice after the model is gone.
    fontSize_->disconnect(this);
    // The line edit has its own connection to this dialog, so it must be cut separately from the
    // combo box's.
    fontSize_->lineEdit()->disconnect(this);
}

QWidget* COptionDlg::Control(int id) const {
    const auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

QCheckBox* COptionDlg::EventBox(uint32_t bit) const {
    // Null for a bit that has no switch in this dialog's layout.
    const auto it = eventBoxes_.find(bit);
    return it == eventBoxes_.end() ? nullptr : it->second;
}

void COptionDlg::Build() {
    const OptionLayout layout = model_->layout();
    setWindowTitle(QString::fromLatin1(kOptionsDialogCaption));
    setModal(true);
    // The font is set before anything is measured, because the note height, column width and
    // dialog size below all come from font().
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    // The name carries the layout's dialog resource number.
    setObjectName(QStringLiteral("dialog%1").arg(OptionDialogResource(layout)));

    auto* top = new QVBoxLayout(this);

    // Font size and OK head the dialog.
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Font Size"), this));
    fontSize_ = new QComboBox(this);
    fontSize_->setEditable(true);
    // NoInsert keeps typed sizes out of the entry list.
    fontSize_->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: a typed "1" means 1, not the entry "10".
    fontSize_->setCompleter(nullptr);
    // One entry per size from the first to the last entry, both included.
    for (int size = kFirstFontSizeEntry; size <= kLastFontSizeEntry; ++size)
        fontSize_->addItem(QString::number(size));
    fontSize_->setObjectName(ControlName(kFontSizeControl));
    controls_[kFontSizeControl] = fontSize_;
    head->addWidget(fontSize_);
    head->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setDefault(true);
    ok->setObjectName(ControlName(1));
    // OK is registered as control 1 and accepts the dialog; there is no Cancel button.
    controls_[1] = ok;
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    head->addWidget(ok);
    top->addLayout(head);

    auto* columns = new QHBoxLayout;
    top->addLayout(columns, 1);

    // The event switches and the note fill the left column.
    auto* events = new QGroupBox(QStringLiteral("Enable Event Capture"), this);
    auto* eventColumn = new QVBoxLayout(events);
    for (const EventSwitch& eventSwitch : LayoutSwitches(layout)) {
        auto* box = new QCheckBox(QString::fromLatin1(eventSwitch.text), events);
        box->setObjectName(ControlName(eventSwitch.control));
        const uint32_t bit = eventSwitch.bit;
        // Each lambda captures its own bit, so the model learns which switch changed and its new
        // state at the moment of the click.
        connect(box, &QCheckBox::clicked, this,
                [this, bit](bool checked) { model_->SwitchClicked(bit, checked); });
        eventColumn->addWidget(box);
        eventBoxes_[bit] = box;
        controls_[eventSwitch.control] = box;
    }
    m_note = new QLabel(events);
    m_note->setWordWrap(true);
    // At least four lines tall, so the note's text fits without resizing the dialog.
    m_note->setMinimumHeight(QFontMetrics(font()).lineSpacing() * 4);
    m_note->setObjectName(ControlName(kNoteControl));
    controls_[kNoteControl] = m_note;
    eventColumn->addWidget(m_note);
    eventColumn->addStretch(1);
    // The events column is kept at least 30 average characters wide.
    events->setMinimumWidth(QFontMetrics(font()).averageCharWidth() * 30);
    columns->addWidget(events, 1);

    // "Window Action" above "Guidelines" on the right.
    auto* right = new QVBoxLayout;
    auto* action = new QGroupBox(QStringLiteral("Window Action"), this);
    action->setObjectName(ControlName(kWindowActionGroup));
    controls_[kWindowActionGroup] = action;
    auto* actionColumn = new QVBoxLayout(action);
    updateAfterRun_ = new QRadioButton(QStringLiteral("Update after each run"), action);
    closeOnRun_ = new QRadioButton(QStringLiteral("Close on each run"), action);
    updateAfterRun_->setObjectName(ControlName(kUpdateAfterRunControl));
    closeOnRun_->setObjectName(ControlName(kCloseOnRunControl));
    controls_[kUpdateAfterRunControl] = updateAfterRun_;
    controls_[kCloseOnRunControl] = closeOnRun_;
    actionColumn->addWidget(updateAfterRun_);
    actionColumn->addWidget(closeOnRun_);
    connect(updateAfterRun_, &QRadioButton::clicked, this,
            [this] { model_->ChooseWindowAction(1); });
    connect(closeOnRun_, &QRadioButton::clicked, this, [this] { model_->ChooseWindowAction(0); });
    right->addWidget(action);

    auto* guides = new QGroupBox(QStringLiteral("Guidelines"), this);
    guides->setObjectName(ControlName(kGuidelinesGroup));
    controls_[kGuidelinesGroup] = guides;
    auto* guideColumn = new QVBoxLayout(guides);
    horizontal_ = new QCheckBox(QStringLiteral("Horizontal Guidelines"), guides);
    vertical_ = new QCheckBox(QStringLiteral("Vertical Guidelines"), guides);
    horizontal_->setObjectName(ControlName(kHorizontalGuidelinesControl));
    vertical_->setObjectName(ControlName(kVerticalGuidelinesControl));
    controls_[kHorizontalGuidelinesControl] = horizontal_;
    controls_[kVerticalGuidelinesControl] = vertical_;
    guideColumn->addWidget(horizontal_);
    guideColumn->addWidget(vertical_);
    // The immediate effects also reach whoever connects to the signals.
    connect(horizontal_, &QCheckBox::clicked, this, [this](bool on) {
        model_->SetHorizontalGuideLines(on);
        emit GuideLinesChanged();
    });
    connect(vertical_, &QCheckBox::clicked, this, [this](bool on) {
        model_->SetVerticalGuideLines(on);
        emit GuideLinesChanged();
    });
    right->addWidget(guides);
    right->addStretch(1);
    columns->addLayout(right);

    connect(fontSize_, &QComboBox::activated, this, [this](int index) {
        // activated gives a list index, so the size is read from that entry's text; the signal
        // sends what the model holds after the choice.
        model_->ChooseFontSize(fontSize_->itemText(index).toInt());
        emit FontSizeChanged(model_->fontSize());
    });
    // textEdited fires only for the user's typing, not for the setEditText in Initialise, so
    // filling the dialog reports no change.
    connect(fontSize_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        model_->TypeFontSize(text.toStdString());
        emit FontSizeChanged(model_->fontSize());
    });

    // The newer layout is 217 x 263 units and the older 215 x 206; expandedTo keeps the size at
    // least the layouts' own size hint.
    const QSize size = layout == OptionLayout::kNewer ? DialogUnitsToPixels(font(), 217, 263)
                                                      : DialogUnitsToPixels(font(), 215, 206);
    resize(size.expandedTo(sizeHint()));
}

void COptionDlg::Initialise() {
    model_->Initialise();
    // The model's text goes into the edit field and need not match a list entry.
    fontSize_->setEditText(QString::fromStdString(model_->fontText()));
    for (const auto& [bit, box] : eventBoxes_) {
        box->setChecked(model_->IsChecked(bit));
        // Every switch shares one enabled state from the model.
        box->setEnabled(model_->switchesEnabled());
    }
    (model_->updateAfterEachRun() ? updateAfterRun_ : closeOnRun_)->setChecked(true);
    horizontal_->setChecked(model_->horizontalGuideLines());
    vertical_->setChecked(model_->verticalGuideLines());
    m_note->setText(QString::fromStdString(model_->note()));
}

COptionDlg_410::COptionDlg_410(OptionDlgContext context, QWidget* parent)
    : COptionDlg(OptionLayout::kNewer, std::move(context), parent) {}

std::unique_ptr<COptionDlg> MakeOptionDlg(uint32_t kernelVersion,
                                          OptionDlgContext context,
                                          QWidget* parent) {
    // The newer layout gets the COptionDlg_410 subclass; every other layout gets the base class.
    if (OptionLayoutFor(kernelVersion) == OptionLayout::kNewer)
        return std::make_unique<COptionDlg_410>(std::move(context), parent);
    return std::make_unique<COptionDlg>(std::move(context), parent);
}

int RunOptionsDialog(QWidget* parent, uint32_t kernelVersion, OptionDlgContext context) {
    const std::unique_ptr<COptionDlg> dialog =
        MakeOptionDlg(kernelVersion, std::move(context), parent);
    // exec blocks until the dialog closes and returns its result code; the dialog is destroyed on
    // return.
    return dialog->exec();
}

bool WriteOptionDlgScreenshots(const std::string& folder, const OptionDlgContext& context) {
    const QDir dir(QString::fromStdString(folder));
    // mkpath creates the folder and any missing parents; when that fails no screenshot is tried.
    if (!dir.mkpath(QStringLiteral(".")))
        return false;
    bool ok = true;
    for (const uint32_t version : {0x400u, 0x410u}) {
        const std::unique_ptr<COptionDlg> dialog = MakeOptionDlg(version, context);
        dialog->show();
        // One event pass lets the shown dialog lay out and paint before it is grabbed.
        QApplication::processEvents();
        const QString name = OptionLayoutFor(version) == OptionLayout::kNewer
                                 ? QStringLiteral("options_410.png")
                                 : QStringLiteral("options.png");
        // The save runs before the test of ok, so one failed save does not skip the next; the
        // result is false if any save failed.
        ok = dialog->grab().save(dir.filePath(name), "PNG") && ok;
        dialog->hide();
    }
    return ok;
}

}  // namespace kvo
