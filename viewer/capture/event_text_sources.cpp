/*
 * Binds a handle table to the trace's live configuration, fills it from the capture's tables, and
 * builds the kernel version's error table.
 */
#include "viewer/capture/event_text_sources.h"

#include "viewer/capture/event_trace.h"

namespace kvo {

CaptureTextSources::CaptureTextSources(EventTrace& trace)
    : handles_(trace.LiveConfig()), errors_(MakeErrorTable(trace.kernelVersion(), trace.config())) {
    handles_.LoadFromCapture(trace.tables());
}

}  // namespace kvo
