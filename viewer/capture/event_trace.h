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
#include <utility>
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

// What a decoding finds out besides the records.
struct RecordFacts {
    double minInterval = 1e-8;  // smallest step between events, seconds
    double firstTime = 0.0;
    double lastTime = 0.0;
    uint32_t internalError = 0;  // InternalError bits of the decoder
};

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
    // The kept copy: the raw bytes read followed by one zeroed spare record;
    // empty when the read scope keeps none.
    const std::vector<uint8_t>& rawCopy() const { return rawCopy_; }

    // Takes over the fields of `capture` as far as its parse got, without
    // touching the decoded records and the lines. The raw buffer is copied
    // when the read scope keeps it, else only viewed: the bytes must then
    // outlive the decoding.
    void AdoptCapture(const CaptureFile& capture);

    // --- Versions (fields 1 to 3) ---
    uint32_t kernelVersion() const { return kernelVersion_; }  // 0x410 is 4.1.0
    // Bit 0x40 big-endian target, 0x08 compress idle gaps.
    uint32_t tracelensVersion() const { return tracelensVersion_; }
    uint32_t dataFileVersion() const { return dataFileVersion_; }

    // --- Event buffer (fields 4 to 8) ---
    uint32_t fileRecordCount() const { return fileRecordCount_; }  // N as the file states it
    // N bounded by the records the held raw buffer can contain. Size record
    // arrays from this, never from N: N is outside input.
    uint32_t recordCapacity() const { return recordCapacity_; }
    uint32_t bufferStart() const { return bufferStart_; }  // target address of the event buffer
    uint32_t bufferEnd() const { return bufferEnd_; }
    uint32_t bufferByteCount() const { return bufferByteCount_; }  // S as the file states it

    // --- Decoded records (filled by MassageEventTraceBuffer) ---
    // A record the line builder made up in a spare slot past the decoded
    // records is held but not counted.
    const RecordStore& records() const { return records_; }
    int32_t recordCount() const { return recordCount_; }
    const RecordFacts& recordFacts() const { return facts_; }
    double minInterval() const { return facts_.minInterval; }
    double firstTime() const { return facts_.firstTime; }
    double lastTime() const { return facts_.lastTime; }
    uint32_t internalError() const { return facts_.internalError; }

    // Takes `records` as the decoded records, all of them counted.
    void AdoptRecords(RecordStore records);
    // Takes what a decoding found besides the records (a trace built in
    // memory; a read's decoding sets them itself).
    void AdoptRecordFacts(const RecordFacts& facts);
    // Writes a record the line builder made up into `slot` past the records;
    // the record count stays.
    void AddMadeUpRecord(std::size_t slot, const EventRecord& record);

    // --- Timeline lines (filled by BuildLines) ---
    const std::vector<EVENT_LIST_TYPE>& lines() const { return lines_; }
    // The lines the last build created: a build that finds the lines built
    // counts none, and a clear keeps the count.
    int32_t lineCount() const { return lineCount_; }

    // Takes `lines` as the built lines: all of them counted, the
    // timeline-built flag set.
    void AdoptLines(std::vector<EVENT_LIST_TYPE> lines);
    // Appends a line and counts it; returns its position.
    int32_t AppendLine(EVENT_LIST_TYPE line);
    // Deletes every line and clears the timeline-built flag.
    void DropLines();
    // A build that found the lines built: it made none.
    void ForgetLineCount() { lineCount_ = 0; }
    // Sets the key of the line at `position`; false when there is none.
    bool SetLineKey(int32_t position, int32_t key);
    // Moves the line at `from` so that it ends up at `to`, keeping the order
    // of the others; positions out of range do nothing.
    void MoveLine(int32_t from, int32_t to);

    // --- Configuration record (fields 9, 10) ---
    uint32_t configSize() const { return configSize_; }  // C as the file states it
    const KernelConfigRecord& config() const { return config_; }
    // The record the session keeps current in place: the kernel model holds
    // it and writes the values it reads from the target into it.
    KernelConfigRecord& LiveConfig() { return config_; }

    // --- Print ring (fields 11, 12) ---
    const std::array<uint8_t, kPrintRingHeaderSize>& printRingHeader() const {
        return printRingHeader_;
    }
    uint32_t printRingSize() const { return printRingSize_; }  // R; present only for 100..100000
    // R + 8 bytes when present: the R + 4 bytes of the file, then zeros.
    // In the target's byte order (tracelensVersion bit 0x40).
    const std::vector<uint8_t>& printRing() const { return printRing_; }

    // --- Handle and task tables (fields 13 to 17) ---
    const CaptureTables& tables() const { return tables_; }

    // --- Resource usage (fields 18, 19; kernels 0x410 and later) ---
    uint32_t resourceUsageSize() const { return resourceUsageSize_; }  // U as the file states it
    const std::array<uint8_t, kResourceUsageSize>& resourceUsage() const { return resourceUsage_; }

    // --- Region table (field 20) ---
    uint32_t regionCountInFile() const { return regionCountInFile_; }  // M as the record states it
    // Packed 96-byte region records, at most 10000.
    const std::vector<uint8_t>& regionTable() const { return regionTable_; }
    uint32_t regionCount() const {
        return static_cast<uint32_t>(regionTable_.size() / kRegionRecordSize);
    }
    bool regionTableChecked() const { return regionTableChecked_; }  // the memory map's mark

    // --- Profile frames (fields 21, 22; kernels 0x410 and later) ---
    const ProfileTable& profile() const { return profile_; }
    // The table the session sets up for the target and the profile display
    // keeps its selected frame in; both hold it for the capture's life.
    ProfileTable& LiveProfile() { return profile_; }

    // --- File ---
    const std::string& currentDataFile() const { return currentDataFile_; }  // last file read
    // Told the steps of each ReadDataFile that opens its file; may be empty.
    void SetLoadProgress(LoadProgress progress) { loadProgress_ = std::move(progress); }
    // The start-up mode text of the application; when it reads "ActiveFile"
    // a read replaces it with the path. Not owned; may be null.
    void SetStartupModeText(std::string* text) { startupModeText_ = text; }

    const CaptureFlags& flags() const { return flags_; }

    // What a read keeps besides the decoded records. A reader that only lists
    // or summarises (kvotool) keeps no copy of the raw buffer and builds no
    // timeline lines, so a big capture costs it less memory. A reader that
    // reports the file's problems itself (Diagnostics()) need not show them.
    struct ReadScope {
        bool keepRawBuffer = true;
        bool buildLines = true;
        bool showDiagnostics = true;
    };
    const ReadScope& readScope() const { return readScope_; }
    void SetReadScope(const ReadScope& scope) { readScope_ = scope; }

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

    // Empties what a capture's decoding and line building made, and the
    // fields a file stopped before.
    void ClearCaptureFields();

    Notifier& notifier_;
    std::vector<CaptureDiagnostic> diagnostics_;

    uint32_t kernelVersion_ = 0;
    uint32_t tracelensVersion_ = 0;
    uint32_t dataFileVersion_ = 0;

    uint32_t fileRecordCount_ = 0;
    uint32_t recordCapacity_ = 0;
    uint32_t bufferStart_ = 0;
    uint32_t bufferEnd_ = 0;
    uint32_t bufferByteCount_ = 0;
    // When the read scope keeps it: the raw bytes read (at most S, fewer
    // when the file ends early) followed by one zeroed 24-byte spare record.
    std::vector<uint8_t> rawCopy_;

    RecordStore records_;
    // Kept apart from records_.size(): a made-up record is held, not counted.
    int32_t recordCount_ = 0;
    RecordFacts facts_;

    std::vector<EVENT_LIST_TYPE> lines_;
    // Kept apart from lines_.size(): the count of the last build alone.
    int32_t lineCount_ = 0;

    uint32_t configSize_ = 0;
    KernelConfigRecord config_;

    std::array<uint8_t, kPrintRingHeaderSize> printRingHeader_{};
    uint32_t printRingSize_ = 0;
    std::vector<uint8_t> printRing_;

    CaptureTables tables_;

    uint32_t resourceUsageSize_ = 0;
    std::array<uint8_t, kResourceUsageSize> resourceUsage_{};

    uint32_t regionCountInFile_ = 0;
    std::vector<uint8_t> regionTable_;
    bool regionTableChecked_ = false;

    ProfileTable profile_;

    std::string currentDataFile_;
    LoadProgress loadProgress_;
    std::string* startupModeText_ = nullptr;
    CaptureFlags flags_;
    ReadScope readScope_;

    std::optional<MappedFile> file_;
    // The raw buffer inside file_ while it is held and no copy is kept.
    std::span<const uint8_t> heldRaw_;
};

}  // namespace kvo
