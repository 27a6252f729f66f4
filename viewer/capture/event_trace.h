#pragma once
// EventTrace: the session's one capture. Reads a captured data file field by
// field and keeps everything it carries (versions, raw event buffer, print
// ring, configuration record, handle and task tables, resource usage block,
// region table, profile frames) together with the decoded records and the
// timeline lines that later steps build from them. One instance per process,
// passed by reference to whoever reads the capture.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "viewer/capture/event_record.h"
#include "viewer/capture/line_model.h"
#include "viewer/capture/load_progress.h"
#include "viewer/capture/profile_table.h"
#include "viewer/capture/record_store.h"
#include "viewer/kernel/capture_tables.h"
#include "viewer/kernel/kernel_config_record.h"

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
    static constexpr uint32_t kExpectedDataFileVersion = 520;
    static constexpr uint32_t kFirstNewFormatKernel = 0x410;  // variable-length records
    static constexpr std::size_t kSpareRecordBytes = 24;      // kept after the raw buffer
    static constexpr std::size_t kPrintRingHeaderSize = 16;
    static constexpr uint32_t kMinPrintRing = 100;
    static constexpr uint32_t kMaxPrintRing = 100000;
    static constexpr std::size_t kResourceUsageSize = 480;
    static constexpr std::size_t kRegionRecordSize = 96;
    static constexpr uint32_t kMaxRegions = 10000;

    explicit EventTrace(Notifier& notifier);

    // Reads the captured data file at `path` into this capture and runs the
    // decoding and line building. Does nothing (kRead) while a capture is loaded:
    // replacing a capture goes through ResetCapture first.
    ReadStatus ReadDataFile(const std::string& path);

    // Clears the capture flags, the per-capture state words of the
    // configuration record and the region table; the next ReadDataFile reads
    // again.
    void ResetCapture();

    Notifier& notifier() { return notifier_; }

    // The raw event buffer bytes actually held (without the spare record).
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
    // The raw bytes read (at most S, fewer when the file ends early) followed
    // by one zeroed 24-byte spare record. Use RawBuffer() for the data.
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
    // or summarises (kvotool) lets the raw buffer go once it is decoded and
    // builds no timeline lines, so a big capture costs it less memory.
    struct ReadScope {
        bool keepRawBuffer = true;
        bool buildLines = true;
    };
    ReadScope readScope;

  private:
    Notifier& notifier_;
};

}  // namespace kvo
