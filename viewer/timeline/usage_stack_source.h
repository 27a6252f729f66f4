#pragma once
// The Stack Usage display's figures from the session: task stacks from the
// handle table's task records read through the TCB view, LSR and system
// stacks from the stack scanner. Also decides, at the start of each Stack
// Usage paint, whether a new scan is due.

#include <cstdint>
#include <optional>
#include <string>

#include "viewer/timeline/usage_views.h"

namespace kvo {

class KernelModel;
class StackScanner;

class SessionStackFigures : public StackFigureSource {
  public:
    // The scanner may be null (no live target ever): LSR rows stay empty
    // and the system stack unmeasured.
    SessionStackFigures(KernelModel& model, StackScanner* scanner)
        : model_(model), scanner_(scanner) {}

    // Run at the start of each Stack Usage paint. When the data shown is not
    // the live capture its system stack is unknown and a scan is due once it
    // is again; when it is, a due scan starts. Marks found by a finished
    // scan are taken into the task records.
    void BeginStackPaint(bool showsActiveCapture);

    // The message for an LSR row whose handle cannot be an LSR's (3 or
    // less) that a paint met since the last call; given once per data set,
    // so that it is shown outside the paint and not on every repaint.
    std::optional<std::string> TakeLsrNotice(const std::string& dataSet);

    std::optional<TaskStackFigures> TaskFigures(uint32_t handle) override;
    std::optional<StackFigures> LsrFigures(uint32_t handle) override;
    StackFigures SystemStackFigures() override;

  private:
    KernelModel& model_;
    StackScanner* scanner_;
    bool badLsrSeen_ = false;
    std::optional<std::string> noticedFor_;  // the data set the notice was given for
};

}  // namespace kvo
