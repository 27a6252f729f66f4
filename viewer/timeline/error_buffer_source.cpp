/*
 * Fills an ErrorBufferInfo from the captured configuration record. When a live target is given,
 * the counter, the last error and the raw entry bytes are read from the target instead. The
 * kernel's error table, when given, decodes those bytes into rows and supplies the error names.
 */
#include "viewer/timeline/error_buffer_source.h"

#include <algorithm>
#include <span>

#include "viewer/kernel/error_window_state.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_errors.h"
#include "viewer/kernel/target_access.h"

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
    // Bytes to decode are the configured entries, at most kMaxEntries, times the entry size. The
    // captured copy is cut to that length, or to what it holds if that is less.
    const std::size_t bytes =
        std::min(info.bufferSize, ErrorWindowState::kMaxEntries) * ErrorWindowState::kEntrySize;
    std::vector<uint8_t> raw(
        state.entries.begin(),
        state.entries.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, state.entries.size())));
    if (TargetAccess* target = sources.live) {
        info.errorCounter = target->symbolWord("kvo_errctr");
        info.lastError = static_cast<uint8_t>(target->symbolByte("kvo_errno"));
        SymbolRecord buffer;
        // The address comes from the target's symbol when it is found, otherwise from the captured
        // state. Address 0 leaves raw empty, so nothing is read from the target.
        const uint32_t address = target->findSymbol(kErrorBufferSymbol, buffer, 4)
                                     ? buffer.address
                                     : state.bufferAddress;
        raw.assign(address != 0 ? bytes : 0, 0);
        if (!raw.empty())
            target->readMemory(raw, address);
    }
    // Entries are decoded only when the kernel has a buffer (bufferSize non-zero). Names are taken
    // whenever a table is given.
    if (info.present && sources.errors != nullptr)
        info.entries = ToRows(sources.errors->DecodeEntries(raw));
    if (sources.errors != nullptr)
        info.errorNames = sources.errors->ReachableNames();
    info.handles = sources.handles;
    return info;
}

}  // namespace kvo
