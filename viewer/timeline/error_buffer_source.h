#pragma once
// Builds what the Event Error Window shows of a data set: from the capture's
// configuration record (error window state, kvo_errctr, tick rate, entry
// count) and the error-name table of its kernel; while the target is live,
// the entries, the counter and the last error come from the target instead.
// Shared by the window and the command-line tools.

#include <cstdint>

#include "viewer/timeline/error_list.h"

namespace kvo {

class HandleNames;
class KernelConfigRecord;
class TargetAccess;
class kvoErrorsBaseClass;

struct ErrorBufferSources {
    const KernelConfigRecord& record;
    uint32_t dataFileVersion = 0;
    // The kernel's error names, which also read the entries; null: no
    // entries and every number in its "Error 0x%x" form.
    const kvoErrorsBaseClass* errors = nullptr;
    // Names the causing handles; null: none named. Must outlive the result.
    const HandleNames* handles = nullptr;
    // Non-null while the target is live.
    TargetAccess* live = nullptr;
};

ErrorBufferInfo MakeErrorBufferInfo(const ErrorBufferSources& sources);

}  // namespace kvo
