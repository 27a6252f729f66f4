#include "viewer/capture/event_text_sources.h"

#include "viewer/capture/event_trace.h"

namespace kvo {

std::unique_ptr<kvoErrorsBaseClass> MakeErrorTable(uint32_t kernelVersion,
                                                   const KernelConfigRecord& record) {
    if (kernelVersion >= 0x520)
        return std::make_unique<kvoErrors52Cls>(record);
    if (kernelVersion >= 0x510)
        return std::make_unique<kvoErrors51Cls>(record);
    if (kernelVersion >= 0x430)
        return std::make_unique<kvoErrors43Cls>(record);
    if (kernelVersion >= 0x420)
        return std::make_unique<kvoErrors42Cls>(record);
    if (kernelVersion >= 0x410)
        return std::make_unique<kvoErrors41Cls>(record);
    return std::make_unique<kvoErrors40Cls>(record);
}

CaptureTextSources::CaptureTextSources(EventTrace& trace)
    : handles_(trace.config), errors_(MakeErrorTable(trace.kernelVersion, trace.config)) {
    handles_.LoadFromCapture(trace.tables);
}

}  // namespace kvo
