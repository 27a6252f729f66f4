#pragma once
// The options dialogs, "Tracelens Options": COptionDlg for kernels below
// 4.1.0, COptionDlg_410 for 4.1.0 and later. Every control forwards to
// OptionDlgModel (viewer/app/option_dlg.h), which does the work.

#include <QDialog>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "viewer/app/option_dlg.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace kvo {

class COptionDlg : public QDialog {
    Q_OBJECT

  public:
    explicit COptionDlg(OptionDlgContext context, QWidget* parent = nullptr);
    ~COptionDlg() override;

    const OptionDlgModel& model() const { return *model_; }
    OptionLayout layout() const { return model_->layout(); }
    // The control with this dialog control number (check boxes, radio
    // buttons, group boxes, the font box and the note); null when the
    // layout has none.
    QWidget* Control(int id) const;
    QCheckBox* EventBox(uint32_t bit) const;
    QComboBox* FontSizeBox() const { return fontSize_; }
    // The note under the event switches (static text 1200).
    QLabel* m_note = nullptr;

  signals:
    // Immediate effects for the windows that show them.
    void FontSizeChanged(int size);
    void GuideLinesChanged();

  protected:
    COptionDlg(OptionLayout layout, OptionDlgContext context, QWidget* parent);

  private:
    void Build();
    void Initialise();

    std::unique_ptr<OptionDlgModel> model_;
    QComboBox* fontSize_ = nullptr;
    QRadioButton* updateAfterRun_ = nullptr;
    QRadioButton* closeOnRun_ = nullptr;
    QCheckBox* horizontal_ = nullptr;
    QCheckBox* vertical_ = nullptr;
    std::map<uint32_t, QCheckBox*> eventBoxes_;
    std::map<int, QWidget*> controls_;
};

class COptionDlg_410 : public COptionDlg {
    Q_OBJECT

  public:
    explicit COptionDlg_410(OptionDlgContext context, QWidget* parent = nullptr);
};

// The dialog that fits the kernel version (the newer layout from 0x410 on).
std::unique_ptr<COptionDlg> MakeOptionDlg(uint32_t kernelVersion,
                                          OptionDlgContext context,
                                          QWidget* parent = nullptr);

// The Options command of every window: runs the fitting dialog modally and
// returns its result. The caller repaints its view afterwards so that a new
// font size or guide-line setting shows.
int RunOptionsDialog(QWidget* parent, uint32_t kernelVersion, OptionDlgContext context);

// Writes both layouts, as the context makes them start, to options.png and
// options_410.png in `folder` (created when missing). False when a picture
// could not be written.
bool WriteOptionDlgScreenshots(const std::string& folder, const OptionDlgContext& context);

}  // namespace kvo
