#include "viewer/timeline/error_buffer_source.h"

#include <algorithm>
#include <span>

#include "viewer/kernel/error_window_state.h"
#include "viewer/kernel/handle_names.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_errors.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/byte_order.h"

namespace kvo {

namespace {

// The error buffer's symbol on the target.
constexpr const char* kErrorBufferSymbol = "kvo_ebi";

std::vector<ErrorBufferEntry> ToRows(const std::vector<ErrorEntry>& entries) {
    std::vector<ErrorBufferEntry> rows;
    rows.reserve(entries.size());
    for (const ErrorEntry& e : entries)
        rows.push_back({e.word0, e.errorNumber, e.word2});
    return rows;
}

// The entries as the table's release stores the number; without a table the
// second word stands as it is.
std::vector<ErrorEntry> Decode(const kvoErrorsBaseClass* errors, std::span<const uint8_t> raw) {
    if (errors != nullptr)
        return errors->DecodeEntries(raw);
    std::vector<ErrorEntry> entries;
    for (std::size_t at = 0; at + ErrorWindowState::kEntrySize <= raw.size();
         at += ErrorWindowState::kEntrySize) {
        const uint8_t* p = raw.data() + at;
        entries.push_back({LoadLe32(p), LoadLe32(p + 4), LoadLe32(p + 8)});
    }
    return entries;
}

}  // namespace

ErrorBufferInfo MakeErrorBufferInfo(const ErrorBufferSources& sources) {
    const KernelConfigRecord& record = sources.record;
    const ErrorWindowState state = ErrorWindowState::Read(record.ErrorWindowState());
    ErrorBufferInfo info;
    info.bufferSize = record.ErrorBufferEntries();
    info.present = info.bufferSize != 0;
    info.ticksPerSecond = record.TicksPerSecond();
    info.dataFileVersion = sources.dataFileVersion;
    info.errorCounter = record.ErrorCounter().value;
    info.lastError = static_cast<uint8_t>(state.lastError);
    const uint32_t count = std::min(info.bufferSize, ErrorWindowState::kMaxEntries);
    if (TargetAccess* target = sources.live) {
        info.errorCounter = target->symbolWord("kvo_errctr");
        info.lastError = static_cast<uint8_t>(target->symbolByte("kvo_errno"));
        SymbolRecord buffer;
        const uint32_t address = target->findSymbol(kErrorBufferSymbol, buffer, 4)
                                     ? buffer.address
                                     : state.bufferAddress;
        if (info.present && address != 0) {
            std::vector<uint8_t> raw(count * ErrorWindowState::kEntrySize);
            target->readMemory(raw, address);
            info.entries = ToRows(Decode(sources.errors, raw));
        }
    } else if (info.present) {
        const std::size_t bytes =
            std::min<std::size_t>(state.entries.size(), count * ErrorWindowState::kEntrySize);
        info.entries = ToRows(Decode(sources.errors, std::span(state.entries).first(bytes)));
    }
    if (sources.errors != nullptr)
        info.errorNames = sources.errors->ReachableNames();
    if (const HandleNames* handles = sources.handles)
        info.handleName = [handles](uint32_t handle) { return handles->DisplayName(handle); };
    return info;
}

}  // namespace kvo
