#pragma once
// Shows the steps of a capture load in a progress dialog once the load has
// taken half a second, and lets the windows paint between the steps.

#include <QString>

#include <memory>
#include <string>

#include "viewer/capture/load_progress.h"

class QProgressDialog;
class QWidget;

namespace kvo {

class LoadProgressDialog {
  public:
    static constexpr int kShowAfterMs = 500;
    static constexpr int kStepCount = 3;

    explicit LoadProgressDialog(QWidget* parent = nullptr);
    ~LoadProgressDialog();
    LoadProgressDialog(const LoadProgressDialog&) = delete;
    LoadProgressDialog& operator=(const LoadProgressDialog&) = delete;

    // The step now beginning of the load of `path`.
    void Step(LoadStep step, const std::string& path);
    // The dialog of the load under way; null between loads.
    QProgressDialog* Dialog() const { return dialog_.get(); }
    // The text a step shows.
    static QString StepText(LoadStep step, const std::string& path);

  private:
    QWidget* parent_;
    std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace kvo
