#include "viewer/app/ui/load_progress_dialog.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProgressDialog>

namespace kvo {

LoadProgressDialog::LoadProgressDialog(QWidget* parent) : parent_(parent) {}

LoadProgressDialog::~LoadProgressDialog() = default;

QString LoadProgressDialog::StepText(LoadStep step, const std::string& path) {
    switch (step) {
        case LoadStep::kRead:
            return QStringLiteral("Reading %1 ...")
                .arg(QFileInfo(QString::fromStdString(path)).fileName());
        case LoadStep::kDecode:
            return QStringLiteral("Decoding the events ...");
        case LoadStep::kLines:
            return QStringLiteral("Building the timelines ...");
        case LoadStep::kDone:
            break;
    }
    return QString();
}

void LoadProgressDialog::Step(LoadStep step, const std::string& path) {
    if (step == LoadStep::kDone) {
        dialog_.reset();
        return;
    }
    if (step == LoadStep::kRead || !dialog_) {
        // No cancel button: a half-read capture cannot be shown.
        dialog_ = std::make_unique<QProgressDialog>(StepText(step, path), QString(), 0, kStepCount,
                                                    parent_);
        dialog_->setWindowTitle(QStringLiteral("Opening a capture"));
        dialog_->setMinimumDuration(kShowAfterMs);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
    }
    dialog_->setLabelText(StepText(step, path));
    // The dialog shows itself from here once the load has taken long enough.
    dialog_->setValue(static_cast<int>(step));
    // Paint it and the windows; no input and no messages are taken while
    // the capture is half read.
    if (dialog_->isVisible())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
}

}  // namespace kvo
