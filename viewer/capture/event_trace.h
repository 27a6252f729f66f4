#pragma once
// EventTrace: the session's one capture. Takes over what a captured data file
// carries (versions, raw event buffer, print ring, configuration record,
// handle and task tables, resource usage block, region table, profile frames)
// from its parse, and keeps it together with the decoded records and the
// timeline lines that later steps build from them. One instance per process,
// passed by reference to whoever reads the capture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "viewer/capture/capture_file.h"
#include "viewer/capture/decode_records.h"
#include "viewer/capture/event_record.h"
#include "viewer/capture/line_model.h"
#include "viewer/capture/load_progress.h"
#include "viewer/capture/profile_table.h"
#include "viewer/capture/record_store.h"
#include "viewer/kernel/capture_tables.h"
#include "viewer/kernel/kernel_config_record.h"
#include "viewer/platform/mapped_file.h"

namespace kvo {

class Notifier;

// Outcome of ReadDataFile.
enum class ReadStatus {
    kRead,        // the file was read (or a capture was already loaded)
    kRejected,    // a check refused the file; its message was shown
    kOpenFailed,  // the file could not be opened; its message was shown
    kReadError,   // the file system reported a read error: the program must end
                  // (exit code 0) after the message that was shown
};

inline bool Loaded(ReadStatus status) {
    return status == ReadStatus::kRead;
}

// Per-capture flags read by the windows.
struct CaptureFlags {
    bool dataLoaded = false;
    bool bufferDecoded = false;
    bool timelineBuilt = false;
    bool printRingPresent = false;
    bool viewFitted = false;
};

class EventTrace {
  public:
    static constexpr uint32_t kExpectedDataFileVersion = CaptureFile::kExpectedDataFileVersion;
    static constexpr KernelRelease kFirstNewFormatKernel = CaptureFile::kFirstNewFormatKernel;
    static constexpr std::size_t kSpareRecordBytes = 24;  // kept after a kept raw buffer
    static constexpr std::size_t kPrintRingHeaderSize = CaptureFile::kPrintRingHeaderSize;
    static constexpr uint32_t kMinPrintRing = CaptureFile::kMinPrintRing;
    static constexpr uint32_t kMaxPrintRing = CaptureFile::kMaxPrintRing;
    static constexpr std::size_t kResourceUsageSize = CaptureFile::kResourceUsageSize;
    static constexpr std::size_t kRegionRecordSize = CaptureFile::kRegionRecordSize;
    static constexpr uint32_t kMaxRegions = CaptureFile::kMaxRegions;

    explicit EventTrace(Notifier& notifier);

    // Reads the captured data file at `path` into this capture, then runs
    // the decoding and the line building as the read scope asks. The file is
    // mapped, not copied, and let go when the read ends. Does nothing (kRead)
    // while a capture is loaded: replacing a capture goes through
    // ResetCapture first.
    ReadStatus ReadDataFile(const std::string& path);

    // The same from bytes the caller holds for the duration of the call;
    // `path` names the file in messages.
    ReadStatus ReadBytes(std::span<const uint8_t> bytes, const std::string& path);

    // The first step of ReadDataFile alone: opens and parses the file and
    // takes over its fields. The raw buffer stays readable (RawBuffer())
    // until DecodeRecords or ReleaseFile.
    ReadStatus OpenDataFile(const std::string& path);

    // Decodes the raw buffer of an opened capture, handing the records to
    // `sink` in blocks instead of keeping them (records stay empty); sets the
    // time span and the decoder's error bits, then lets the file go. Pages of
    // the file the decoder has passed are given back as it goes.
    void DecodeRecords(const RecordBlockSink& sink);

    // Lets go of the file an OpenDataFile left open.
    void ReleaseFile();

    // The problems the last read met in the file, in the order shown.
    const std::vector<CaptureDiagnostic>& Diagnostics() const { return diagnostics_; }

    // Clears the capture flags, the per-capture state words of the
    // configuration record and the region table; the next ReadDataFile reads
    // again.
    void ResetCapture();

    Notifier& notifier() { return notifier_; }

    // The raw event buffer bytes actually held (without the spare record):
    // the kept copy, or the open file's bytes between OpenDataFile and the
    // end of the read.
    std::span<const uint8_t> RawBuffer() const;

    // --- Versions (fields 1 to 3) ---
    uint32_t kernelVersion = 0;     // 0x410 is 4.1.0
    uint32_t tracelensVersion = 0;  // bit 0x40 big-endian target, 0x08 compress idle gaps
    uint32_t dataFileVersion = 0;

    // --- Event buffer (fields 4 to 8) ---
    uint32_t fileRecordCount = 0;  // N as the file states it
    // N bounded by the records the held raw buffer can contain. Size record
    // arrays from this, never from N: N is outside input.
    uint32_t recordCapacity = 0;
    uint32_t bufferStart = 0;  // target address of the event buffer
    uint32_t bufferEnd = 0;
    uint32_t bufferByteCount = 0;  // S as the file states it
    // When the read scope keeps it: the raw bytes read (at most S, fewer
    // when the file ends early) followed by one zeroed 24-byte spare record.
    // Use RawBuffer() for the data.
    std::vector<uint8_t> rawBuffer;

    // --- Decoded records (filled by MassageEventTraceBuffer) ---
    RecordStore records;
    int32_t recordCount = 0;
    double minInterval = 1e-8;  // smallest step between events, seconds
    double firstTime = 0.0;
    double lastTime = 0.0;
    uint32_t internalError = 0;  // InternalError bits of the decoder

    // --- Timeline lines (filled by BuildLines) ---
    std::vector<EVENT_LIST_TYPE> lines;
    int32_t lineCount = 0;

    // --- Configuration record (fields 9, 10) ---
    uint32_t configSize = 0;  // C as the file states it
    KernelConfigRecord config;

    // --- Print ring (fields 11, 12) ---
    std::array<uint8_t, kPrintRingHeaderSize> printRingHeader{};
    uint32_t printRingSize = 0;  // R; the ring is present only for 100..100000
    // R + 8 bytes when present: the R + 4 bytes of the file, then zeros.
    // In the target's byte order (tracelensVersion bit 0x40).
    std::vector<uint8_t> printRing;

    // --- Handle and task tables (fields 13 to 17) ---
    CaptureTables tables;

    // --- Resource usage (fields 18, 19; kernels 0x410 and later) ---
    uint32_t resourceUsageSize = 0;  // U as the file states it
    std::array<uint8_t, kResourceUsageSize> resourceUsage{};

    // --- Region table (field 20) ---
    uint32_t regionCountInFile = 0;  // M as the record states it
    // Packed 96-byte region records, at most 10000 (regionCount of them).
    std::vector<uint8_t> regionTable;
    uint32_t regionCount = 0;
    bool regionTableChecked = false;  // the memory map's "checked" mark

    // --- Profile frames (fields 21, 22; kernels 0x410 and later) ---
    ProfileTable profile;

    // --- File ---
    std::string currentDataFile;  // path of the last file read
    // Told the steps of each ReadDataFile that opens its file; may be empty.
    LoadProgress loadProgress;
    // The start-up mode text of the application; when it reads "ActiveFile"
    // a read replaces it with the path. Not owned; may be null.
    std::string* startupModeText = nullptr;

    CaptureFlags flags;

    // What a read keeps besides the decoded records. A reader that only lists
    // or summarises (kvotool) keeps no copy of the raw buffer and builds no
    // timeline lines, so a big capture costs it less memory. A reader that
    // reports the file's problems itself (Diagnostics()) need not show them.
    struct ReadScope {
        bool keepRawBuffer = true;
        bool buildLines = true;
        bool showDiagnostics = true;
    };
    ReadScope readScope;

  private:
    // Marks the start of a read of `path`.
    void BeginRead(const std::string& path);
    // Opens `path` into file_; false (message shown) when it cannot be.
    bool OpenFile(const std::string& path);
    // Parses the open file (reading on as far as the parse asks when it is
    // not mapped) and takes it over.
    ReadStatus TakeOpenFile(const std::string& path);
    // Takes over the fields of `capture` as far as its parse got, and shows
    // its diagnostics.
    ReadStatus TakeOver(const CaptureFile& capture);
    // Decodes and builds the lines of a capture just taken over.
    void Finish(const LoadProgressScope& progress);

    Notifier& notifier_;
    std::vector<CaptureDiagnostic> diagnostics_;
    std::optional<MappedFile> file_;
    // The raw buffer inside file_ while it is held and no copy is kept.
    std::span<const uint8_t> heldRaw_;
};

}  // namespace kvo
