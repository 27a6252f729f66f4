/*
 * Parses a captured data file from a byte span into a CaptureFile, one group of fields per step,
 * in file order. ParseCapture copies the base configuration record into the result and runs a
 * CaptureParser. Every step of the parser reads through one ByteCursor, so each step starts where
 * the previous one stopped. A step that ends the parse records a diagnostic and an outcome, and
 * the later steps are skipped; `reached` keeps the stage last entered. Missing bytes read as
 * zeros, unless the caller said the file system failed after the bytes: then the next check turns
 * the shortfall into a read failure.
 */
#include "viewer/capture/capture_file.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "viewer/capture/event_record.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

// Fatal message raised by Checked whenever the cursor has failed, whatever field was being read at
// the time.
constexpr char kReadFailedMessage[] =
    " Failed to read the event buffer data file (data.kvo)\r\n Usually caused by a RUD "
    "version mismatch \r\n Please close RUD";

// Smallest record of the newer format (three words): bounds the records a
// buffer can hold.
constexpr std::size_t kSmallestNewRecord = 12;

// Sequential reads of little-endian fields. Bytes past the end read as zeros,
// unless the file system failed there: then the read fails, and stays failed.
class ByteCursor {
  public:
    // Only with `readFailed` does a read past the end mark the cursor failed; otherwise a short
    // read just sets wantedMore_.
    ByteCursor(std::span<const uint8_t> bytes, bool readFailed)
        : bytes_(bytes), failsAtEnd_(readFailed) {}

    bool failed() const { return failed_; }
    // Set by any Take or Skip that asked for more than was left, failed or not; Run copies it to
    // CaptureFile::wantedMore.
    bool wantedMore() const { return wantedMore_; }

    // Up to `n` bytes from here, fewer when the bytes end.
    std::span<const uint8_t> Take(uint64_t n) {
        // Once failed, every Take returns nothing and does not move, so later fields read as zeros
        // and the failure is kept for Checked.
        if (failed_)
            return {};
        // position_ never passes the end, because every advance is clamped to `left`.
        const std::size_t left = bytes_.size() - position_;
        if (n > left) {
            wantedMore_ = true;
            if (failsAtEnd_)
                failed_ = true;
        }
        // `n` is 64-bit so that saturated sizes from ReadEntries are clamped before narrowing to
        // size_t.
        const std::size_t got = static_cast<std::size_t>(std::min<uint64_t>(n, left));
        const std::span<const uint8_t> out = bytes_.subspan(position_, got);
        position_ += got;
        return out;
    }

    // Reads `n` bytes into `dst`, zero-filling what is missing.
    void Read(uint8_t* dst, std::size_t n) {
        const std::span<const uint8_t> got = Take(n);
        std::copy(got.begin(), got.end(), dst);
        // With 2 bytes left, U32 copies those two and zeroes the other two, so the little-endian
        // value keeps only its low bytes.
        std::fill(dst + got.size(), dst + n, uint8_t{0});
    }

    uint32_t U32() {
        uint8_t b[4];
        Read(b, 4);
        return LoadLe32(b);
    }

    // Steps over `n` bytes (to the end at most). Stepping fails nothing: the
    // next read does.
    void Skip(uint64_t n) {
        if (failed_)
            return;
        const std::size_t left = bytes_.size() - position_;
        // Unlike Take, overshooting never sets failed_, even with failsAtEnd_; the next read at
        // the end fails instead.
        if (n > left)
            wantedMore_ = true;
        position_ += static_cast<std::size_t>(std::min<uint64_t>(n, left));
    }

  private:
    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
    bool failsAtEnd_;
    bool failed_ = false;
    bool wantedMore_ = false;
};

// Falls back to the path as given when the absolute form cannot be made; used only in the
// structure-size message.
std::string FullPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

// Reads `count` fixed-size entries; a partly present last entry is
// zero-padded, absent entries are not created.
template <typename Entry>
std::vector<Entry> ReadEntries(ByteCursor& in, uint64_t count) {
    constexpr std::size_t kEntrySize = sizeof(Entry);
    // Saturates instead of overflowing on a huge count; Take then clamps the request to what is
    // left.
    const uint64_t wanted = count > UINT64_MAX / kEntrySize ? UINT64_MAX : count * kEntrySize;
    const std::span<const uint8_t> bytes = in.Take(wanted);
    // Rounds up: 10 bytes of 4-byte entries give three entries, the last holding two bytes from
    // the file.
    const std::size_t entries = (bytes.size() + kEntrySize - 1) / kEntrySize;
    std::vector<Entry> out(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t from = i * kEntrySize;
        const std::size_t n = std::min(kEntrySize, bytes.size() - from);
        // Entries are value-initialised by the vector, so the part of the last entry past `n`
        // keeps that initial content.
        std::copy_n(bytes.data() + from, n, reinterpret_cast<uint8_t*>(out[i].data()));
    }
    return out;
}

// Little-endian words of `count` entries (fewer when the bytes end).
std::vector<uint32_t> ReadWords(ByteCursor& in, uint64_t count) {
    const std::vector<std::array<uint8_t, 4>> words =
        ReadEntries<std::array<uint8_t, 4>>(in, count);
    std::vector<uint32_t> out(words.size());
    for (std::size_t i = 0; i < words.size(); ++i)
        out[i] = LoadLe32(words[i].data());
    return out;
}

// Fills one capture from its bytes; each step returns false when the parse
// ends there.
class CaptureParser {
  public:
    CaptureParser(CaptureFile& out,
                  std::span<const uint8_t> bytes,
                  const std::string& path,
                  bool readFailed)
        : out_(out), in_(bytes, readFailed), path_(path) {}

    void Run() {
        // The fields in file order, up to the first step that ends the parse.
        if (Versions() && EventBuffer() && Config() && PrintRing() && Tables() && ResourceUsage() &&
            Regions())
            Profile();
        // Copied even after an early stop, so callers can tell a short file from a complete one.
        out_.wantedMore = in_.wantedMore();
    }

  private:
    void Say(CaptureDiagnosticCode code, DiagnosticSeverity severity, std::string text) {
        out_.diagnostics.push_back({code, severity, std::move(text)});
    }

    void Enter(CaptureStage stage) { out_.reached = stage; }

    // Turns a cursor failure into a fatal diagnostic and kReadFailure; steps call it after their
    // reads, not after each read.
    bool Checked() {
        if (!in_.failed())
            return true;
        Say(CaptureDiagnosticCode::kReadFailed, DiagnosticSeverity::kFatal, kReadFailedMessage);
        out_.outcome = CaptureOutcome::kReadFailure;
        return false;
    }

    bool Reject(CaptureDiagnosticCode code, std::string text) {
        Say(code, DiagnosticSeverity::kError, std::move(text));
        out_.outcome = CaptureOutcome::kRejected;
        return false;
    }

    bool Versions() {
        Enter(CaptureStage::kVersions);
        out_.kernelVersion = in_.U32();
        out_.tracelensVersion = in_.U32();
        out_.dataFileVersion = in_.U32();
        if (!Checked())
            return false;
        // Only newer versions warn, and the parse goes on; older versions pass here without a
        // message.
        if (out_.dataFileVersion > CaptureFile::kExpectedDataFileVersion) {
            Say(CaptureDiagnosticCode::kVersionMismatch, DiagnosticSeverity::kWarning,
                StrFormat(
                    "TracelensError: Data file version mismatch. Expected:%i Received:%i  RUD "
                    "should work, but could be unstable.",
                    static_cast<int>(CaptureFile::kExpectedDataFileVersion),
                    static_cast<int>(out_.dataFileVersion)));
        }
        return true;
    }

    bool EventBuffer() {
        Enter(CaptureStage::kEventBuffer);
        out_.fileRecordCount = in_.U32();
        out_.bufferStart = in_.U32();
        out_.bufferEnd = in_.U32();
        out_.bufferByteCount = in_.U32();
        // With N = 0 field 8 is absent even when S is not 0.
        if (out_.fileRecordCount != 0)
            out_.raw = in_.Take(out_.bufferByteCount);
        if (!Checked())
            return false;
        const std::size_t held = out_.raw.size();
        const std::size_t holdable =
            out_.OldFormat() ? held / kOldRecordSize : held / kSmallestNewRecord + 1;
        out_.recordCapacity =
            static_cast<uint32_t>(std::min<uint64_t>(out_.fileRecordCount, holdable));
        return true;
    }

    bool Config() {
        Enter(CaptureStage::kConfigSize);
        out_.configSize = in_.U32();
        const uint32_t size = out_.configSize;
        // Only the two known sizes pass; data file version 120 with any other size gets a warning
        // and reads on.
        if (size != KernelConfigRecord::kSize && size != KernelConfigRecord::kOldSize) {
            if (out_.dataFileVersion != 120) {
                return Reject(CaptureDiagnosticCode::kStructureSizes,
                              StrFormat("TracelensError: Please capture new data from the "
                                        "target\n  Structure sizes in %s does not match "
                                        "Chronoscope.exe",
                                        FullPath(path_).c_str()));
            }
            Say(CaptureDiagnosticCode::kOlderVersion120, DiagnosticSeverity::kWarning,
                "Older data file version 120\nThe Error Window will not display correctly");
        }
        Enter(CaptureStage::kConfig);
        // Bytes past the full record size are skipped. If the file ends inside the record, the
        // zeros of `record` stand for the missing bytes.
        const std::size_t kept = std::min<std::size_t>(size, KernelConfigRecord::kSize);
        out_.configBytes = in_.Take(kept);
        std::array<uint8_t, KernelConfigRecord::kSize> record{};
        std::copy(out_.configBytes.begin(), out_.configBytes.end(), record.begin());
        out_.config.LoadFrom(std::span<const uint8_t>(record.data(), kept));
        in_.Skip(size - kept);
        if (!Checked())
            return false;
        // In the old format S must equal N fixed records exactly; the product is computed in 64
        // bits so a large N cannot wrap.
        if (out_.OldFormat() &&
            uint64_t{out_.bufferByteCount} != uint64_t{out_.fileRecordCount} * kOldRecordSize) {
            return Reject(CaptureDiagnosticCode::kTraceBufSize,
                          StrFormat("TracelensError: Please capture new data from the target\n  "
                                    "traceBufSize size in %s does not match Chronoscope.exe",
                                    path_.c_str()));
        }
        return true;
    }

    bool PrintRing() {
        Enter(CaptureStage::kPrintRing);
        // All 16 header bytes are read; only the first four give R.
        in_.Read(out_.printRingHeader.data(), out_.printRingHeader.size());
        out_.printRingSize = LoadLe32(out_.printRingHeader.data());
        if (out_.printRingSize >= CaptureFile::kMinPrintRing &&
            out_.printRingSize <= CaptureFile::kMaxPrintRing) {
            // The buffer is R + 8 bytes but only R + 4 are read, so the last four stay zero. A
            // size outside the limits reads nothing more and leaves the ring absent.
            out_.printRing.assign(std::size_t{out_.printRingSize} + 8, 0);
            in_.Read(out_.printRing.data(), std::size_t{out_.printRingSize} + 4);
            out_.printRingPresent = true;
        }
        return Checked();
    }

    bool Tables() {
        Enter(CaptureStage::kTables);
        KernelConfigRecord& config = out_.config;
        CaptureTables& tables = out_.tables;
        // Before version 420 the older count word is used. The capped count is written back into
        // config, so later readers see the bounded value.
        uint32_t handles =
            out_.dataFileVersion < 420 ? config.OldHandleTableCount() : config.HandleTableCount();
        handles = std::min<uint32_t>(handles, CaptureTables::kMaxHandles);
        config.SetHandleTableCount(handles);
        tables.handlePairs.assign(handles, HandlePair{});
        // All handle pairs come first, two words each, then all names, one fixed-size entry each.
        for (HandlePair& pair : tables.handlePairs) {
            pair.handle = in_.U32();
            pair.secondKey = in_.U32();
        }
        tables.handleNames.assign(handles, CaptureTables::HandleName{});
        for (CaptureTables::HandleName& name : tables.handleNames)
            in_.Read(reinterpret_cast<uint8_t*>(name.data()), name.size());
        const uint64_t tasks = config.NumTasks();
        // Version 100 and older store T task records, later ones T + 1. The short table gets an
        // empty record appended only when all T were present, so a complete file always ends with
        // T + 1.
        const bool shortTaskTable = out_.dataFileVersion <= 100;
        tables.taskRecords =
            ReadEntries<CaptureTables::TaskRecord>(in_, shortTaskTable ? tasks : tasks + 1);
        if (shortTaskTable && tables.taskRecords.size() == tasks)
            tables.taskRecords.emplace_back();  // record T stays empty
        // T task words follow, then a single word holding the task record count.
        tables.taskWords = ReadWords(in_, tasks);
        tables.taskRecordCount = in_.U32();
        return Checked();
    }

    bool ResourceUsage() {
        // The old format has neither this block nor the profile block.
        if (out_.OldFormat())
            return true;
        Enter(CaptureStage::kResourceUsage);
        out_.resourceUsageSize = in_.U32();
        if (out_.resourceUsageSize != CaptureFile::kResourceUsageSize) {
            Say(CaptureDiagnosticCode::kResourceUsageSize, DiagnosticSeverity::kWarning,
                "Structure sizes do not match.\nPlease capture new data from the target.\nThe "
                "Resource Usage Window will not display correctly");
        }
        // U = 500 reads 480 bytes and skips 20; U = 400 reads 400 bytes and leaves the rest of the
        // array zero.
        const std::size_t kept =
            std::min<std::size_t>(out_.resourceUsageSize, CaptureFile::kResourceUsageSize);
        in_.Read(out_.resourceUsage.data(), kept);
        in_.Skip(out_.resourceUsageSize - kept);
        return Checked();
    }

    bool Regions() {
        Enter(CaptureStage::kRegions);
        out_.regionCountInFile = out_.config.RegionCount();
        // Zero regions leaves the table empty and regionCount at 0.
        if (out_.regionCountInFile == 0)
            return true;
        // 10005 regions keep 10000 and skip 5 * 96 bytes. The config's region count is then set to
        // the kept number.
        out_.regionCount = std::min(out_.regionCountInFile, CaptureFile::kMaxRegions);
        out_.regionTable.assign(std::size_t{out_.regionCount} * CaptureFile::kRegionRecordSize, 0);
        in_.Read(out_.regionTable.data(), out_.regionTable.size());
        in_.Skip(uint64_t{out_.regionCountInFile - out_.regionCount} *
                 CaptureFile::kRegionRecordSize);
        out_.config.SetRegionCount(out_.regionCount);
        return Checked();
    }

    bool Profile() {
        if (out_.OldFormat())
            return true;
        Enter(CaptureStage::kProfile);
        ProfileTable& profile = out_.profile;
        uint8_t header[ProfileTable::kHeaderSize];
        in_.Read(header, sizeof header);
        for (std::size_t i = 0; i < ProfileTable::kHeaderWords; ++i)
            profile.header[i] = LoadLe32(header + 4 * i);
        profile.frameCount = profile.header[ProfileTable::kHdrFrameCount];
        profile.present = profile.header[ProfileTable::kHdrPresent];
        if (profile.present != 0) {
            // When SetUpProfileTable returns true, profile.counterCount words are read. Otherwise
            // the header's counter-count word says how many 4-byte words to step over.
            if (SetUpProfileTable(profile, out_.config,
                                  profile.header[ProfileTable::kHdrCountsPerTick])) {
                profile.counters = ReadWords(in_, profile.counterCount);
            } else {
                in_.Skip(uint64_t{profile.header[ProfileTable::kHdrCounterCount]} * 4);
            }
        }
        return Checked();
    }

    CaptureFile& out_;
    ByteCursor in_;
    // Refers to the caller's string; the parser lives only inside ParseCapture, so the string
    // outlives it.
    const std::string& path_;
};

}  // namespace

CaptureFile ParseCapture(std::span<const uint8_t> bytes,
                         const std::string& path,
                         const KernelConfigRecord& base,
                         bool readFailed) {
    CaptureFile out;
    // Copied first, so a configuration record shorter than the full size leaves its tail as it was
    // in `base`.
    out.config = base;
    CaptureParser(out, bytes, path, readFailed).Run();
    return out;
}

}  // namespace kvo
