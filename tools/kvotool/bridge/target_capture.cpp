/*
 * Builds a capture of a live target in two stages. First a KernelModel runs its start-up and its
 * handle and task refreshes through ReadOnlyPort. That port forwards reads and look-ups, drops
 * writes and counts refused reads, and any refused read there fails the capture. Then a Reader
 * fetches the timer words, event buffer, print ring, resource usage, regions and profile from the
 * trace symbols. It reads through the real port in chunks and stops at its first error. Every exit
 * after the kernel stage goes through the finish lambda, which sets ok, error and bytesRead.
 */
#include "tools/kvotool/bridge/target_capture.h"

#include <algorithm>
#include <optional>

#include "viewer/capture/profile_table.h"
#include "viewer/kernel/kernel_model.h"
#include "viewer/kernel/target_access.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"

namespace kvo::bridge {

namespace {

using sim::TraceRole;

// Stored as the capture's data-file version whatever kernel version the target reports.
constexpr uint32_t kDataFileVersion = 520;
// The ring's fixed header: a little-endian 32-bit size followed by 12 more bytes kept as
// printRingHeaderRest.
constexpr uint32_t kPrintRingHeader = 16;
constexpr uint32_t kMinPrintRing = 100;
constexpr uint32_t kMaxPrintRing = 100000;
constexpr uint32_t kResourceUsageBytes = 480;
// Each region entry is 96 bytes; the table starts 4 bytes past the symbol, behind its count word.
constexpr uint32_t kRegionBytes = 96;

// The target as the kernel model sees it during a capture: reads and
// look-ups go through (refused reads are counted), writes are dropped (and
// reported done). The start-up's handshake
// writes to tl_ready would otherwise take the target over from a viewer
// that runs on it, and a second capture would find the word taken and fail.
class ReadOnlyPort final : public TargetPort {
  public:
    explicit ReadOnlyPort(TargetPort& port) : port_(port) {}
    bool IsUp() const override { return port_.IsUp(); }
    bool Read(uint32_t address,
              std::span<uint8_t> destination,
              uint32_t memorySpace,
              uint32_t timeoutMs) override {
        if (port_.Read(address, destination, memorySpace, timeoutMs))
            return true;
        // The post-increment tests the old count, so firstFailed keeps only the address of the
        // first refusal.
        if (failedReads++ == 0)
            firstFailed = address;
        return false;
    }
    bool Write(uint32_t, std::span<const uint8_t>, uint32_t) override { return true; }
    std::optional<TargetSymbol> LookUp(const std::string& name, uint32_t timeoutMs) override {
        return port_.LookUp(name, timeoutMs);
    }

    uint32_t failedReads = 0;
    uint32_t firstFailed = 0;

  private:
    TargetPort& port_;
};

}  // namespace

// Reads the trace symbols; the first failure is kept and ends the capture.
struct TargetCapture::Reader {
    TargetPort& port;
    const sim::TraceSymbolNames& names;
    const TargetCaptureLimits& limits;
    std::string error;
    uint64_t bytesRead = 0;

    // A symbol at address 0 counts as missing, the same as one the table does not know.
    std::optional<TargetSymbol> Find(TraceRole role) {
        std::optional<TargetSymbol> symbol =
            port.LookUp(names.Name(role), TargetAccess::kSymbolTimeoutMs);
        if (symbol && symbol->address == 0)
            symbol.reset();
        return symbol;
    }

    bool Read(uint32_t address, std::span<uint8_t> destination, TraceRole role) {
        for (std::size_t done = 0; done < destination.size();) {
            // Example: with the default chunkBytes of 4096, a read of 10000 bytes goes out as
            // requests of 4096, 4096 and 1808 bytes, and bytesRead grows by each.
            const std::size_t n =
                std::min<std::size_t>(limits.chunkBytes, destination.size() - done);
            const uint64_t at = uint64_t{address} + done;
            // The end is checked in 64 bits. A read of 512 bytes at 0xFFFFFF00 would pass
            // 0x100000000, so it fails here instead of wrapping to address 0.
            if (at + n > 0x100000000ull ||
                !port.Read(static_cast<uint32_t>(at), destination.subspan(done, n), 0,
                           TargetAccess::kReadTimeoutMs)) {
                // Read stops at its first error, so error holds only that first failure.
                error = StrFormat("the target did not give the %zu bytes at 0x%08llX (%s)", n,
                                  static_cast<unsigned long long>(at), names.Name(role).c_str());
                return false;
            }
            done += n;
            bytesRead += n;
        }
        return true;
    }

    // The word at the role's symbol (0 when the symbol is missing), kept as
    // a symbol record.
    bool Word(TraceRole role, SymbolRecord* record) {
        *record = SymbolRecord{};
        const std::optional<TargetSymbol> symbol = Find(role);
        // A missing symbol leaves the zeroed record and succeeds; only a refused read fails.
        if (!symbol)
            return true;
        uint8_t bytes[4];
        if (!Read(symbol->address, bytes, role))
            return false;
        // The word is decoded little-endian; the record keeps its address and a width of 4.
        record->value = LoadLe32(bytes);
        record->address = symbol->address;
        record->width = 4;
        return true;
    }

    bool Bytes(uint32_t address, uint64_t size, TraceRole role, std::vector<uint8_t>* out) {
        // Zero-filled to size first so Read can fill it in place; a size of 0 reads nothing and
        // succeeds.
        out->assign(static_cast<std::size_t>(size), 0);
        return Read(address, *out, role);
    }
};

TargetCapture::TargetCapture(TargetPort& port,
                             Notifier& notifier,
                             sim::TraceSymbolNames names,
                             TargetCaptureLimits limits)
    : port_(port), notifier_(notifier), names_(std::move(names)), limits_(limits) {}

TargetCaptureResult TargetCapture::Take() {
    TargetCaptureResult result;
    CaptureBuilder& c = result.capture;
    KernelConfigRecord& record = c.config;

    // The configuration record, handle and task tables: the viewer's own
    // start-up and refreshes on a fresh record.
    record = KernelConfigRecord{};
    record.ResetCaptureFields();
    KernelModel model(record, notifier_);
    // The kernel model's reads go through readOnly; the trace reads below go through port_
    // directly.
    ReadOnlyPort readOnly(port_);
    model.SetPort(&readOnly);
    // This early return and the one below skip finish, so bytesRead stays 0.
    if (!model.CheckTarget()) {
        result.error =
            "the kernel start-up failed (kvo_Version, tl_ready, kvo_init and kvo_cf must be "
            "readable)";
        return result;
    }
    HandleTable& handles = model.handleTable();
    handles.RefreshHandles();
    handles.RefreshTasks();
    const CaptureTables tables = handles.ToCapture();
    // The start-up takes a refused read as zeros; a capture would then hold
    // tables that were never on the target.
    if (readOnly.failedReads != 0) {
        result.error =
            StrFormat("the target refused %u reads of the kernel's tables (the first at 0x%08X)",
                      readOnly.failedReads, readOnly.firstFailed);
        return result;
    }
    c.kernelVersion = model.kernelVersion();
    c.dataFileVersion = kDataFileVersion;
    c.handlePairs = tables.handlePairs;
    for (std::size_t i = 0; i < tables.handleNames.size(); ++i)
        c.handleNames.push_back(tables.NameAt(i));
    c.taskRecords = tables.taskRecords;
    c.taskWords = tables.taskWords;
    c.taskRecordCount = tables.taskRecordCount;
    const uint32_t handleCount = static_cast<uint32_t>(tables.handlePairs.size());
    // The current and old handle counts are set to the same value, and the task count is the
    // number of task words.
    record.SetHandleTableCount(handleCount);
    record.SetOldHandleTableCount(handleCount);
    record.SetNumTasks(static_cast<uint32_t>(tables.taskWords.size()));
    // The file carries the start-up's read flags in the record.
    model.state().StoreInto(record);

    Reader r{port_, names_, limits_, {}, 0};
    // Later exits all return through finish. It copies the Reader's error only on failure and
    // always copies the byte count.
    auto finish = [&](bool ok) {
        result.ok = ok;
        result.error = ok ? std::string() : r.error;
        result.bytesRead = r.bytesRead;
        return result;
    };

    // Timer and the plug-in word.
    SymbolRecord word;
    const std::pair<TraceRole, void (KernelConfigRecord::*)(const SymbolRecord&)> timer[] = {
        {TraceRole::kTimerDirection, &KernelConfigRecord::SetTimerDirection},
        {TraceRole::kTimerFrequency, &KernelConfigRecord::SetTimerFrequency},
        {TraceRole::kTimerPeriod, &KernelConfigRecord::SetTimerPeriod},
        {TraceRole::kClockMode, &KernelConfigRecord::SetClockMode},
    };
    // A missing timer symbol leaves a zero record in the config; only a refused read stops the
    // capture.
    for (const auto& [role, set] : timer) {
        if (!r.Word(role, &word))
            return finish(false);
        (record.*set)(word);
    }
    if (!r.Word(TraceRole::kTracelensWord, &word))
        return finish(false);
    c.tracelensVersion = word.value;

    // The raw event buffer.
    SymbolRecord bytes;
    SymbolRecord records;
    if (!r.Word(TraceRole::kEventBytes, &bytes) || !r.Word(TraceRole::kEventRecords, &records))
        return finish(false);
    const std::optional<TargetSymbol> buffer = r.Find(TraceRole::kEventBuffer);
    // The buffer is read only when its symbol exists and the target reports records. Otherwise
    // start and end both point at the symbol, or are 0 without it.
    if (buffer && records.value != 0) {
        // The claimed size is checked before Bytes allocates anything.
        if (bytes.value > limits_.maxEventBytes) {
            r.error = StrFormat("the event buffer claims %u bytes (at most %u are read)",
                                bytes.value, limits_.maxEventBytes);
            return finish(false);
        }
        if (!r.Bytes(buffer->address, bytes.value, TraceRole::kEventBuffer, &c.rawBuffer))
            return finish(false);
        c.recordCount = records.value;
        c.bufferStart = buffer->address;
        // bufferEnd is the last byte, inclusive: 256 bytes at 0x20000000 give 0x200000FF, and an
        // empty buffer gives start equal to end.
        c.bufferEnd = buffer->address + (bytes.value == 0 ? 0 : bytes.value - 1);
    } else {
        c.recordCount = 0;
        c.bufferStart = c.bufferEnd = buffer ? buffer->address : 0;
    }

    // The print ring: a size outside the readable range means no ring.
    if (const std::optional<TargetSymbol> ring = r.Find(TraceRole::kPrintRing)) {
        std::vector<uint8_t> header;
        if (!r.Bytes(ring->address, kPrintRingHeader, TraceRole::kPrintRing, &header))
            return finish(false);
        c.printRingSize = LoadLe32(header.data());
        std::copy(header.begin() + 4, header.end(), c.printRingHeaderRest.begin());
        // With a size of 1000, the ring read is 1004 bytes starting 16 bytes past the symbol. A
        // size of 50 or 200000 leaves the ring unread but still keeps the header.
        if (c.printRingSize >= kMinPrintRing && c.printRingSize <= kMaxPrintRing &&
            !r.Bytes(ring->address + kPrintRingHeader, uint64_t{c.printRingSize} + 4,
                     TraceRole::kPrintRing, &c.printRing)) {
            return finish(false);
        }
    }

    if (const std::optional<TargetSymbol> usage = r.Find(TraceRole::kResourceUsage)) {
        if (!r.Bytes(usage->address, kResourceUsageBytes, TraceRole::kResourceUsage,
                     &c.resourceUsage))
            return finish(false);
    }

    // Reset first, so a missing regions symbol leaves a count of 0.
    record.SetRegionCount(0);
    if (const std::optional<TargetSymbol> regions = r.Find(TraceRole::kRegions)) {
        std::vector<uint8_t> count;
        if (!r.Bytes(regions->address, 4, TraceRole::kRegions, &count))
            return finish(false);
        // The count is capped at maxRegions before reading. Example: a count of 3 reads 288 bytes
        // from 4 bytes past the symbol, and the record gets 3.
        const uint32_t m = std::min(LoadLe32(count.data()), limits_.maxRegions);
        if (!r.Bytes(regions->address + 4, uint64_t{m} * kRegionBytes, TraceRole::kRegions,
                     &c.regionTable))
            return finish(false);
        record.SetRegionCount(m);
    }

    // The profile: as many counters as the reader will take, which it works
    // out from the record when profiling is built in.
    if (const std::optional<TargetSymbol> profile = r.Find(TraceRole::kProfile)) {
        std::vector<uint8_t> header;
        if (!r.Bytes(profile->address, ProfileTable::kHeaderSize, TraceRole::kProfile, &header))
            return finish(false);
        for (std::size_t i = 0; i < ProfileTable::kHeaderWords; ++i)
            c.profileHeader[i] = LoadLe32(header.data() + i * 4);
        uint64_t counters = 0;
        // When the header's present word is 0, counters stays 0, so the read below fetches nothing
        // and profileCounters ends empty.
        if (c.profileHeader[ProfileTable::kHdrPresent] != 0) {
            ProfileTable table;
            // If SetUpProfileTable accepts the record and the counts-per-tick word, its
            // counterCount is used; otherwise the header's own counter count is used.
            counters =
                SetUpProfileTable(table, record, c.profileHeader[ProfileTable::kHdrCountsPerTick])
                    ? table.counterCount
                    : c.profileHeader[ProfileTable::kHdrCounterCount];
        }
        // Checked before reading, so a large header value cannot ask for an unbounded allocation.
        // At the default limit the read is 4 MiB.
        if (counters > limits_.maxProfileCounters) {
            r.error =
                StrFormat("the profile claims %llu counters (at most %u are read)",
                          static_cast<unsigned long long>(counters), limits_.maxProfileCounters);
            return finish(false);
        }
        std::vector<uint8_t> raw;
        if (!r.Bytes(profile->address + ProfileTable::kHeaderSize, counters * 4,
                     TraceRole::kProfile, &raw))
            return finish(false);
        // Each counter is decoded as a little-endian 32-bit word from the raw bytes.
        c.profileCounters.resize(static_cast<std::size_t>(counters));
        for (std::size_t i = 0; i < c.profileCounters.size(); ++i)
            c.profileCounters[i] = LoadLe32(raw.data() + i * 4);
    }
    return finish(true);
}

}  // namespace kvo::bridge
