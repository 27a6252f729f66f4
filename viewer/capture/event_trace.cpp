#include "viewer/capture/event_trace.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include <sys/stat.h>

#include "viewer/capture/event_buffer_repair.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

constexpr char kReadFailedMessage[] =
    " Failed to read the event buffer data file (data.kvo)\r\n Usually caused by a RUD "
    "version mismatch \r\n Please close RUD";

// Smallest record of the newer format (three words): bounds the records a
// buffer can hold.
constexpr std::size_t kSmallestNewRecord = 12;

// Largest single allocation step while reading a field of unknown true size.
constexpr std::size_t kReadChunk = std::size_t{16} << 20;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Sequential reads of little-endian fields from an open capture file. A file
// that ends early reads as zeros; nothing is ever allocated beyond what the
// file still holds. A read error reported by the file system is sticky.
class FieldReader {
  public:
    explicit FieldReader(std::FILE* file) : file_(file) {
        struct stat st {};
        if (fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0) {
            size_ = static_cast<uint64_t>(st.st_size);
            sizeKnown_ = true;
        }
    }

    bool failed() const { return failed_; }

    // Bytes the file still holds (a large number when its size is unknown).
    uint64_t Remaining() const {
        if (!sizeKnown_)
            return UINT64_MAX;
        return position_ < size_ ? size_ - position_ : 0;
    }

    // Reads up to `n` bytes into `dst`, zero-filling what the file lacks.
    std::size_t Read(uint8_t* dst, std::size_t n) {
        if (n == 0)
            return 0;
        std::size_t got = 0;
        if (!failed_ && !eof_) {
            got = std::fread(dst, 1, n, file_);
            position_ += got;
            if (got < n) {
                if (std::ferror(file_))
                    failed_ = true;
                eof_ = true;
            }
        }
        std::fill(dst + got, dst + n, uint8_t{0});
        return got;
    }

    uint32_t U32() {
        uint8_t b[4];
        Read(b, 4);
        return LoadLe32(b);
    }

    // Reads up to `n` bytes and returns those the file held; the result never
    // grows beyond what the file delivers (plus one chunk while reading).
    // `room` more bytes are reserved so that the caller can append them
    // without moving the data.
    std::vector<uint8_t> ReadUpTo(uint64_t n, std::size_t room = 0) {
        std::vector<uint8_t> out;
        n = std::min(n, Remaining());
        if (sizeKnown_)
            out.reserve(static_cast<std::size_t>(n) + room);
        std::size_t got = 0;
        while (got < n && !failed_ && !eof_) {
            const std::size_t chunk =
                static_cast<std::size_t>(std::min<uint64_t>(n - got, kReadChunk));
            out.resize(got + chunk);
            got += Read(out.data() + got, chunk);
        }
        out.resize(got);
        return out;
    }

    // Steps over `n` bytes (to the end of the file at most).
    void Skip(uint64_t n) {
        n = std::min(n, Remaining());
        if (n == 0 || failed_ || eof_)
            return;
        if (n <= static_cast<uint64_t>(INT64_MAX) &&
            fseeko(file_, static_cast<off_t>(n), SEEK_CUR) == 0) {
            position_ += n;
            return;
        }
        uint8_t scratch[4096];
        while (n > 0 && !failed_ && !eof_) {
            const std::size_t step =
                static_cast<std::size_t>(std::min<uint64_t>(n, sizeof scratch));
            const std::size_t got = Read(scratch, step);
            n -= got;
            if (got < step)
                break;
        }
    }

  private:
    std::FILE* file_;
    uint64_t size_ = 0;
    bool sizeKnown_ = false;
    uint64_t position_ = 0;
    bool failed_ = false;
    bool eof_ = false;
};

std::string FullPath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? path : full.string();
}

// Reads `count` fixed-size entries into a vector of `entrySize`-byte entries;
// a partly present last entry is zero-padded, absent entries are not created.
template <typename Entry>
std::vector<Entry> ReadEntries(FieldReader& in, uint64_t count) {
    constexpr std::size_t kEntrySize = sizeof(Entry);
    const uint64_t wanted = count > UINT64_MAX / kEntrySize ? UINT64_MAX : count * kEntrySize;
    std::vector<uint8_t> bytes = in.ReadUpTo(wanted);
    const std::size_t entries = (bytes.size() + kEntrySize - 1) / kEntrySize;
    std::vector<Entry> out(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t from = i * kEntrySize;
        const std::size_t n = std::min(kEntrySize, bytes.size() - from);
        std::copy_n(bytes.data() + from, n, reinterpret_cast<uint8_t*>(out[i].data()));
    }
    in.Skip(wanted - std::min<uint64_t>(wanted, bytes.size()));
    return out;
}

}  // namespace

EventTrace::EventTrace(Notifier& notifier) : notifier_(notifier) {}

std::span<const uint8_t> EventTrace::RawBuffer() const {
    const std::size_t held =
        rawBuffer.size() >= kSpareRecordBytes ? rawBuffer.size() - kSpareRecordBytes : 0;
    return std::span<const uint8_t>(rawBuffer.data(), held);
}

void EventTrace::ResetCapture() {
    flags = CaptureFlags{};
    config.ResetCaptureFields();
    // The region table belongs to the capture: the reset empties it along
    // with the record's region count.
    regionTable.clear();
    regionCount = 0;
}

ReadStatus EventTrace::ReadDataFile(const std::string& path) {
    if (flags.dataLoaded)
        return ReadStatus::kRead;

    flags.bufferDecoded = false;
    flags.timelineBuilt = false;
    currentDataFile = path;
    if (startupModeText && *startupModeText == "ActiveFile")
        *startupModeText = path;

    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        notifier_.Show(StrFormat(
            "TracelensError: Data file could not be opened for read. Tried:\r%s ", path.c_str()));
        return ReadStatus::kOpenFailed;
    }
    const LoadProgressScope progress(loadProgress);
    FieldReader in(file.get());
    auto readFailed = [&]() {
        if (!in.failed())
            return false;
        notifier_.Show(kReadFailedMessage);
        return true;
    };

    ResetCapture();

    // Fields 1 to 3.
    kernelVersion = in.U32();
    tracelensVersion = in.U32();
    dataFileVersion = in.U32();
    if (readFailed())
        return ReadStatus::kReadError;
    if (dataFileVersion > kExpectedDataFileVersion) {
        notifier_.Show(StrFormat(
            "TracelensError: Data file version mismatch. Expected:%i Received:%i  RUD "
            "should work, but could be unstable.",
            static_cast<int>(kExpectedDataFileVersion), static_cast<int>(dataFileVersion)));
    }
    const bool oldFormat = kernelVersion < kFirstNewFormatKernel;

    // Everything derived from the previous capture goes; what this file does
    // not carry reads as empty.
    records.clear();
    recordCount = 0;
    minInterval = 1e-8;
    firstTime = lastTime = 0.0;
    internalError = 0;
    lines.clear();
    lineCount = 0;
    printRingHeader.fill(0);
    printRingSize = 0;
    printRing.clear();
    tables.Clear();
    resourceUsageSize = 0;
    resourceUsage.fill(0);
    regionCountInFile = 0;
    regionTable.clear();
    regionCount = 0;
    profile.Reset();

    // Fields 4 to 8.
    fileRecordCount = in.U32();
    bufferStart = in.U32();
    bufferEnd = in.U32();
    bufferByteCount = in.U32();
    rawBuffer.clear();
    if (fileRecordCount != 0)
        rawBuffer = in.ReadUpTo(bufferByteCount, kSpareRecordBytes);
    if (readFailed())
        return ReadStatus::kReadError;
    const std::size_t heldBytes = rawBuffer.size();
    rawBuffer.resize(heldBytes + kSpareRecordBytes, 0);
    const std::size_t holdable =
        oldFormat ? heldBytes / kOldRecordSize : heldBytes / kSmallestNewRecord + 1;
    recordCapacity = static_cast<uint32_t>(std::min<uint64_t>(fileRecordCount, holdable));

    // Fields 9 and 10.
    configSize = in.U32();
    if (configSize != KernelConfigRecord::kSize && configSize != KernelConfigRecord::kOldSize) {
        if (dataFileVersion == 120) {
            notifier_.Show(
                "Older data file version 120\nThe Error Window will not display correctly");
        } else {
            notifier_.Show(StrFormat(
                "TracelensError: Please capture new data from the target\n  Structure sizes in %s "
                "does not match Chronoscope.exe",
                FullPath(path).c_str()));
            return ReadStatus::kRejected;
        }
    }
    {
        const std::size_t kept = std::min<std::size_t>(configSize, KernelConfigRecord::kSize);
        std::vector<uint8_t> bytes(kept, 0);
        in.Read(bytes.data(), kept);
        config.LoadFrom(bytes);
        in.Skip(configSize - kept);
    }
    if (readFailed())
        return ReadStatus::kReadError;

    if (oldFormat && uint64_t{bufferByteCount} != uint64_t{fileRecordCount} * kOldRecordSize) {
        notifier_.Show(StrFormat(
            "TracelensError: Please capture new data from the target\n  traceBufSize size in %s "
            "does not match Chronoscope.exe",
            path.c_str()));
        return ReadStatus::kRejected;
    }

    // Fields 11 and 12.
    flags.printRingPresent = false;
    in.Read(printRingHeader.data(), printRingHeader.size());
    printRingSize = LoadLe32(printRingHeader.data());
    if (printRingSize >= kMinPrintRing && printRingSize <= kMaxPrintRing) {
        printRing.assign(std::size_t{printRingSize} + 8, 0);
        in.Read(printRing.data(), std::size_t{printRingSize} + 4);
        flags.printRingPresent = true;
    }
    if (readFailed())
        return ReadStatus::kReadError;

    // Fields 13 to 17.
    uint32_t handles =
        dataFileVersion < 420 ? config.OldHandleTableCount() : config.HandleTableCount();
    handles = std::min<uint32_t>(handles, CaptureTables::kMaxHandles);
    config.SetHandleTableCount(handles);
    tables.handlePairs.assign(handles, HandlePair{});
    for (HandlePair& pair : tables.handlePairs) {
        pair.handle = in.U32();
        pair.secondKey = in.U32();
    }
    tables.handleNames.assign(handles, CaptureTables::HandleName{});
    for (CaptureTables::HandleName& name : tables.handleNames) {
        in.Read(reinterpret_cast<uint8_t*>(name.data()), name.size());
    }
    const uint64_t tasks = config.NumTasks();
    const bool shortTaskTable = dataFileVersion <= 100;
    tables.taskRecords =
        ReadEntries<CaptureTables::TaskRecord>(in, shortTaskTable ? tasks : tasks + 1);
    if (shortTaskTable && tables.taskRecords.size() == tasks) {
        tables.taskRecords.emplace_back();  // record T stays empty
    }
    {
        const std::vector<std::array<uint8_t, 4>> words =
            ReadEntries<std::array<uint8_t, 4>>(in, tasks);
        tables.taskWords.resize(words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
            tables.taskWords[i] = LoadLe32(words[i].data());
    }
    tables.taskRecordCount = in.U32();
    if (readFailed())
        return ReadStatus::kReadError;

    // Fields 18 and 19.
    if (!oldFormat) {
        resourceUsageSize = in.U32();
        if (resourceUsageSize != kResourceUsageSize) {
            notifier_.Show(
                "Structure sizes do not match.\nPlease capture new data from the target.\nThe "
                "Resource Usage Window will not display correctly");
        }
        const std::size_t kept = std::min<std::size_t>(resourceUsageSize, kResourceUsageSize);
        in.Read(resourceUsage.data(), kept);
        in.Skip(resourceUsageSize - kept);
        if (readFailed())
            return ReadStatus::kReadError;
    }

    // Field 20.
    regionCountInFile = config.RegionCount();
    if (regionCountInFile != 0) {
        regionCount = std::min(regionCountInFile, kMaxRegions);
        regionTable.assign(std::size_t{regionCount} * kRegionRecordSize, 0);
        in.Read(regionTable.data(), regionTable.size());
        in.Skip(uint64_t{regionCountInFile - regionCount} * kRegionRecordSize);
        config.SetRegionCount(regionCount);
        regionTableChecked = false;
        if (readFailed())
            return ReadStatus::kReadError;
    }

    // Fields 21 and 22.
    if (!oldFormat) {
        uint8_t header[ProfileTable::kHeaderSize];
        in.Read(header, sizeof header);
        for (std::size_t i = 0; i < ProfileTable::kHeaderWords; ++i) {
            profile.header[i] = LoadLe32(header + 4 * i);
        }
        profile.frameCount = profile.header[ProfileTable::kHdrFrameCount];
        profile.present = profile.header[ProfileTable::kHdrPresent];
        if (profile.present != 0) {
            if (SetUpProfileTable(profile, config,
                                  profile.header[ProfileTable::kHdrCountsPerTick])) {
                const std::vector<std::array<uint8_t, 4>> words =
                    ReadEntries<std::array<uint8_t, 4>>(in, profile.counterCount);
                profile.counters.resize(words.size());
                for (std::size_t i = 0; i < words.size(); ++i) {
                    profile.counters[i] = LoadLe32(words[i].data());
                }
            } else {
                in.Skip(uint64_t{profile.header[ProfileTable::kHdrCounterCount]} * 4);
            }
        }
        if (readFailed())
            return ReadStatus::kReadError;
    }

    flags.dataLoaded = true;
    file.reset();

    if (fileRecordCount != 0) {
        flags.viewFitted = false;
        flags.bufferDecoded = false;
        progress.Step(LoadStep::kDecode);
        MassageEventTraceBuffer(*this);
        if (!readScope.keepRawBuffer)
            std::vector<uint8_t>().swap(rawBuffer);
        flags.timelineBuilt = false;
        if (readScope.buildLines) {
            progress.Step(LoadStep::kLines);
            BuildLines(*this);
        }
    } else {
        flags.viewFitted = true;
        flags.bufferDecoded = true;
        flags.timelineBuilt = false;
        if (readScope.buildLines)
            BuildLines(*this);
        firstTime = 0.0;
        lastTime = 0.0;
    }
    return ReadStatus::kRead;
}

}  // namespace kvo
