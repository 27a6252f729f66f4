#pragma once
// CaptureFile: one captured data file parsed from its bytes, field by field,
// into an immutable value: the header fields, the configuration record, the
// raw event buffer (a view into the bytes, not a copy), the print ring, the
// tables, the resource usage block, the region table and the profile frames,
// with the problems met on the way as a list of diagnostics in the order the
// windows show them. Decoding and line building come later, elsewhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/capture/profile_table.h"
#include "viewer/kernel/capture_tables.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/kernel/kernel_release.h"

namespace kvo {

enum class CaptureDiagnosticCode : uint8_t {
    kVersionMismatch,    // data file version newer than expected
    kOlderVersion120,    // structure sizes of data file version 120
    kStructureSizes,     // configuration record of an unknown size
    kTraceBufSize,       // old-format buffer size not N fixed records
    kResourceUsageSize,  // resource usage block of an unknown size
    kReadFailed,         // the file system reported a read error
};

enum class DiagnosticSeverity : uint8_t {
    kWarning,  // the file is read on
    kError,    // the file is refused
    kFatal,    // the program ends after the message
};

struct CaptureDiagnostic {
    CaptureDiagnosticCode code;
    DiagnosticSeverity severity;
    std::string text;  // the message box text

    bool operator==(const CaptureDiagnostic&) const = default;
};

enum class CaptureOutcome : uint8_t {
    kRead,         // every field was read
    kRejected,     // a check refused the file
    kReadFailure,  // the file system reported a read error
};

// How far the parse got: the fields of every stage up to `reached` hold what
// the file said (the last one partly, when the parse stopped in it).
enum class CaptureStage : uint8_t {
    kVersions,       // fields 1 to 3
    kEventBuffer,    // fields 4 to 8
    kConfigSize,     // field 9
    kConfig,         // field 10
    kPrintRing,      // fields 11, 12
    kTables,         // fields 13 to 17
    kResourceUsage,  // fields 18, 19
    kRegions,        // field 20
    kProfile,        // fields 21, 22
};

struct CaptureFile {
    static constexpr uint32_t kExpectedDataFileVersion = 520;
    static constexpr KernelRelease kFirstNewFormatKernel =
        release::k4_1_0;  // variable-length records
    static constexpr std::size_t kPrintRingHeaderSize = 16;
    static constexpr uint32_t kMinPrintRing = 100;
    static constexpr uint32_t kMaxPrintRing = 100000;
    static constexpr std::size_t kResourceUsageSize = 480;
    static constexpr std::size_t kRegionRecordSize = 96;
    static constexpr uint32_t kMaxRegions = 10000;

    CaptureOutcome outcome = CaptureOutcome::kRead;
    CaptureStage reached = CaptureStage::kVersions;
    std::vector<CaptureDiagnostic> diagnostics;
    // Some field asked for bytes past the end of the given ones.
    bool wantedMore = false;

    uint32_t kernelVersion = 0;
    uint32_t tracelensVersion = 0;
    uint32_t dataFileVersion = 0;

    uint32_t fileRecordCount = 0;  // N as the file states it
    uint32_t bufferStart = 0;
    uint32_t bufferEnd = 0;
    uint32_t bufferByteCount = 0;  // S as the file states it
    // The event buffer bytes present (at most S), inside the parsed bytes.
    std::span<const uint8_t> raw;
    // N bounded by the records `raw` can hold.
    uint32_t recordCapacity = 0;

    uint32_t configSize = 0;  // C as the file states it
    // The record's bytes as the file has them (at most 4044).
    std::span<const uint8_t> configBytes;
    // The record the reader works with: the base record with the file's
    // bytes over it, the handle count and region count bounded as read.
    KernelConfigRecord config;

    std::array<uint8_t, kPrintRingHeaderSize> printRingHeader{};
    uint32_t printRingSize = 0;
    bool printRingPresent = false;
    // R + 8 bytes when present: the R + 4 bytes of the file, then zeros.
    std::vector<uint8_t> printRing;

    CaptureTables tables;

    uint32_t resourceUsageSize = 0;
    std::array<uint8_t, kResourceUsageSize> resourceUsage{};

    uint32_t regionCountInFile = 0;
    uint32_t regionCount = 0;
    std::vector<uint8_t> regionTable;  // packed 96-byte records

    ProfileTable profile;

    bool OldFormat() const { return KernelRelease{kernelVersion} < kFirstNewFormatKernel; }
    bool Reached(CaptureStage stage) const { return reached >= stage; }
};

// Parses the captured data file `bytes`. `path` names the file in messages.
// `base` is the record the file's configuration bytes are laid over (a
// 3000-byte record leaves the rest as it was). With `readFailed` the file
// system failed right after `bytes`: a field needing more ends the parse as a
// read failure; otherwise what the file lacks reads as zeros.
CaptureFile ParseCapture(std::span<const uint8_t> bytes,
                         const std::string& path,
                         const KernelConfigRecord& base = KernelConfigRecord{},
                         bool readFailed = false);

}  // namespace kvo
