#pragma once
// The name sources of event text for a capture read from a file with no live
// target: the capture's handle and task tables, and the error-name table of
// its kernel version.

#include <cstdint>
#include <memory>

#include "viewer/kernel/handle_table.h"
#include "viewer/kernel/kernel_errors.h"

namespace kvo {

class EventTrace;
class KernelConfigRecord;

class CaptureTextSources {
  public:
    // `trace` must outlive this object.
    explicit CaptureTextSources(EventTrace& trace);

    HandleTable& handles() { return handles_; }
    const kvoErrorsBaseClass* errors() const { return errors_.get(); }

  private:
    HandleTable handles_;
    std::unique_ptr<kvoErrorsBaseClass> errors_;
};

}  // namespace kvo
