/*
 * Reads one captured data file into the session's trace: a read opens and maps the file or takes
 * caller bytes, resets the capture, parses it, and takes over the fields as far as the parse
 * reached. It then decodes the records and builds the timeline lines before letting the file go.
 * The raw event buffer is held either as a kept copy with a zeroed spare record or as a view into
 * the parsed bytes, and RawBuffer hides which. OpenDataFile and DecodeRecords split a read in two
 * so the decoder can stream blocks and hand back pages it has passed. Each read entry returns
 * kRead at once while dataLoaded is set.
 */
#include "viewer/capture/event_trace.h"

#include <algorithm>
#include <utility>

#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/event_buffer_repair.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"

namespace kvo {

EventTrace::EventTrace(Notifier& notifier) : notifier_(notifier) {}

// With no copy this is the held view, which is empty once the file is let go; with a copy the
// spare record is cut off, so a 1000-byte read held as 1024 bytes gives 1000.
std::span<const uint8_t> EventTrace::RawBuffer() const {
    if (rawCopy_.empty())
        return heldRaw_;
    const std::size_t held =
        rawCopy_.size() >= kSpareRecordBytes ? rawCopy_.size() - kSpareRecordBytes : 0;
    return std::span<const uint8_t>(rawCopy_.data(), held);
}

void EventTrace::AdoptRecords(RecordStore records) {
    records_ = std::move(records);
    recordCount_ = static_cast<int32_t>(records_.size());
}

void EventTrace::AdoptRecordFacts(const RecordFacts& facts) {
    facts_ = facts;
}

// Grows the store only as far as the slot needs and leaves recordCount_ alone: with 10 records,
// slot 10 makes the store 11 long while the count stays 10.
void EventTrace::AddMadeUpRecord(std::size_t slot, const EventRecord& record) {
    if (records_.size() <= slot)
        records_.resize(slot + 1);
    records_.Set(slot, record);
}

void EventTrace::AdoptLines(std::vector<EVENT_LIST_TYPE> lines) {
    lines_ = std::move(lines);
    lineCount_ = static_cast<int32_t>(lines_.size());
    flags_.timelineBuilt = true;
}

int32_t EventTrace::AppendLine(EVENT_LIST_TYPE line) {
    lines_.push_back(std::move(line));
    ++lineCount_;
    return static_cast<int32_t>(lines_.size() - 1);
}

void EventTrace::DropLines() {
    lines_.clear();
    flags_.timelineBuilt = false;
}

bool EventTrace::SetLineKey(int32_t position, int32_t key) {
    if (position < 0 || static_cast<std::size_t>(position) >= lines_.size())
        return false;
    lines_[static_cast<std::size_t>(position)].key = key;
    return true;
}

// Rotating by one shifts the lines in between: on A B C D E, a move from 1 to 3 gives A C D B E,
// and a move from 3 to 1 gives A D B C E.
void EventTrace::MoveLine(int32_t from, int32_t to) {
    const auto count = static_cast<int32_t>(lines_.size());
    if (from < 0 || from >= count || to < 0 || to >= count || from == to)
        return;
    const auto f = lines_.begin() + from;
    const auto t = lines_.begin() + to;
    if (from < to)
        std::rotate(f, f + 1, t + 1);
    else
        std::rotate(t, f, f + 1);
}

void EventTrace::ResetCapture() {
    // Clearing the flags drops dataLoaded, which lets the next read entry run instead of returning
    // kRead.
    flags_ = CaptureFlags{};
    config_.ResetCaptureFields();
    // The region table belongs to the capture: the reset empties it along
    // with the record's region count.
    regionTable_.clear();
}

void EventTrace::ReleaseFile() {
    // The held view points into the mapping, so it is cleared before the mapping goes.
    heldRaw_ = {};
    file_.reset();
}

void EventTrace::BeginRead(const std::string& path) {
    ReleaseFile();
    flags_.bufferDecoded = false;
    flags_.timelineBuilt = false;
    currentDataFile_ = path;
    if (startupModeText_ && *startupModeText_ == "ActiveFile")
        *startupModeText_ = path;
}

bool EventTrace::OpenFile(const std::string& path) {
    BeginRead(path);
    file_ = MappedFile::Open(path);
    if (file_)
        return true;
    notifier_.Show(StrFormat("TracelensError: Data file could not be opened for read. Tried:\r%s ",
                             path.c_str()));
    return false;
}

ReadStatus EventTrace::TakeOpenFile(const std::string& path) {
    ResetCapture();
    // A file that is not mapped is read on only as far as its fields reach.
    CaptureFile capture;
    // A parse that stopped for lack of bytes asks for more; the file reads on and the parse starts
    // again over the file's bytes until it is satisfied or the file has nothing more.
    for (;;) {
        capture = ParseCapture(file_->Bytes(), path, config_, file_->ReadFailed());
        if (!capture.wantedMore || !file_->More())
            break;
        file_->ReadMore();
    }
    return TakeOver(capture);
}

void EventTrace::ClearCaptureFields() {
    // Everything derived from the previous capture goes; what this file
    // does not carry reads as empty.
    records_.clear();
    recordCount_ = 0;
    facts_ = RecordFacts{};
    lines_.clear();
    lineCount_ = 0;
    printRingHeader_.fill(0);
    printRingSize_ = 0;
    printRing_.clear();
    tables_.Clear();
    resourceUsageSize_ = 0;
    resourceUsage_.fill(0);
    regionCountInFile_ = 0;
    regionTable_.clear();
    profile_.Reset();
}

void EventTrace::AdoptCapture(const CaptureFile& capture) {
    using Stage = CaptureStage;
    // Versions are taken whatever stage was reached; each later group is taken only once its stage
    // was reached, so the groups a truncated file never reached keep what they held before.
    kernelVersion_ = capture.kernelVersion;
    tracelensVersion_ = capture.tracelensVersion;
    dataFileVersion_ = capture.dataFileVersion;

    if (capture.Reached(Stage::kEventBuffer)) {
        fileRecordCount_ = capture.fileRecordCount;
        bufferStart_ = capture.bufferStart;
        bufferEnd_ = capture.bufferEnd;
        bufferByteCount_ = capture.bufferByteCount;
        recordCapacity_ = capture.recordCapacity;
        rawCopy_.clear();
        heldRaw_ = {};
        // A kept copy is sized once to the raw bytes plus the 24-byte zeroed spare record, so 4800
        // raw bytes give 4824. Otherwise the copy's memory is freed and only a view of the parsed
        // bytes is held, which must outlive the decoding.
        if (readScope_.keepRawBuffer) {
            rawCopy_.reserve(capture.raw.size() + kSpareRecordBytes);
            rawCopy_.assign(capture.raw.begin(), capture.raw.end());
            rawCopy_.resize(capture.raw.size() + kSpareRecordBytes, 0);
        } else {
            rawCopy_.shrink_to_fit();
            heldRaw_ = capture.raw;
        }
    }
    if (capture.Reached(Stage::kConfigSize))
        configSize_ = capture.configSize;
    if (capture.Reached(Stage::kConfig))
        config_ = capture.config;
    if (capture.Reached(Stage::kPrintRing)) {
        flags_.printRingPresent = capture.printRingPresent;
        printRingHeader_ = capture.printRingHeader;
        printRingSize_ = capture.printRingSize;
        printRing_ = capture.printRing;
    }
    if (capture.Reached(Stage::kTables))
        tables_ = capture.tables;
    if (capture.Reached(Stage::kResourceUsage)) {
        resourceUsageSize_ = capture.resourceUsageSize;
        resourceUsage_ = capture.resourceUsage;
    }
    if (capture.Reached(Stage::kRegions)) {
        regionCountInFile_ = capture.regionCountInFile;
        // A count of zero leaves the table, which the reset emptied, and its checked mark as they
        // were.
        if (regionCountInFile_ != 0) {
            regionTable_ = capture.regionTable;
            regionTableChecked_ = false;
        }
    }
    if (capture.Reached(Stage::kProfile))
        profile_ = capture.profile;
}

ReadStatus EventTrace::TakeOver(const CaptureFile& capture) {
    // Only a parse that reached the event buffer wipes the previous records, lines and tables.
    if (capture.Reached(CaptureStage::kEventBuffer))
        ClearCaptureFields();
    AdoptCapture(capture);

    // Diagnostics are kept and shown before the outcome is looked at, so a rejected or failed file
    // still shows its problems.
    diagnostics_ = capture.diagnostics;
    if (readScope_.showDiagnostics) {
        for (const CaptureDiagnostic& diagnostic : diagnostics_)
            notifier_.Show(diagnostic.text);
    }
    switch (capture.outcome) {
        case CaptureOutcome::kRejected:
            return ReadStatus::kRejected;
        case CaptureOutcome::kReadFailure:
            return ReadStatus::kReadError;
        case CaptureOutcome::kRead:
            break;
    }
    // dataLoaded is set only for a full read, so a rejected file leaves the trace free to read
    // again.
    flags_.dataLoaded = true;
    return ReadStatus::kRead;
}

void EventTrace::Finish(const LoadProgressScope& progress) {
    // With records, the decoding and the optional line build each announce their step; a capture
    // with no records counts as decoded and fitted, builds its lines without a step, and gets a
    // zero time span.
    if (fileRecordCount_ != 0) {
        flags_.viewFitted = false;
        flags_.bufferDecoded = false;
        progress.Step(LoadStep::kDecode);
        MassageEventTraceBuffer(*this);
        flags_.timelineBuilt = false;
        if (readScope_.buildLines) {
            progress.Step(LoadStep::kLines);
            BuildLines(*this);
        }
    } else {
        flags_.viewFitted = true;
        flags_.bufferDecoded = true;
        flags_.timelineBuilt = false;
        if (readScope_.buildLines)
            BuildLines(*this);
        facts_.firstTime = 0.0;
        facts_.lastTime = 0.0;
    }
}

ReadStatus EventTrace::ReadDataFile(const std::string& path) {
    if (flags_.dataLoaded)
        return ReadStatus::kRead;
    if (!OpenFile(path))
        return ReadStatus::kOpenFailed;
    // The progress scope starts only after a successful open; the file is let go whatever the
    // status, after Finish has decoded from it.
    const LoadProgressScope progress(loadProgress_);
    const ReadStatus status = TakeOpenFile(path);
    if (Loaded(status))
        Finish(progress);
    ReleaseFile();
    return status;
}

ReadStatus EventTrace::ReadBytes(std::span<const uint8_t> bytes, const std::string& path) {
    if (flags_.dataLoaded)
        return ReadStatus::kRead;
    BeginRead(path);
    const LoadProgressScope progress(loadProgress_);
    ResetCapture();
    // The caller's bytes are parsed in one pass, with no reading on; ReleaseFile at the end drops
    // any held raw view.
    const ReadStatus status = TakeOver(ParseCapture(bytes, path, config_));
    if (Loaded(status))
        Finish(progress);
    ReleaseFile();
    return status;
}

ReadStatus EventTrace::OpenDataFile(const std::string& path) {
    if (flags_.dataLoaded)
        return ReadStatus::kRead;
    if (!OpenFile(path))
        return ReadStatus::kOpenFailed;
    const ReadStatus status = TakeOpenFile(path);
    // On success the file stays open so DecodeRecords can read its raw buffer; on failure it is
    // let go at once.
    if (!Loaded(status))
        ReleaseFile();
    return status;
}

void EventTrace::DecodeRecords(const RecordBlockSink& sink) {
    flags_.bufferDecoded = true;
    flags_.viewFitted = fileRecordCount_ == 0;
    if (fileRecordCount_ != 0) {
        const DecodeSettings settings = DecodeSettings::FromCapture(
            config_, kernelVersion_, tracelensVersion_, fileRecordCount_);
        const std::span<const uint8_t> raw = RawBuffer();
        // The file's pages behind the decoder go back as it walks, so that a
        // capture of any size needs little more than one block of records.
        BytesDoneHook release;
        // Pages go back only when the raw view lies inside the mapped file: offset is where the
        // buffer starts in the file, so a buffer at byte 512 with 4096 bytes decoded frees
        // everything before byte 4608.
        if (file_ && !heldRaw_.empty() && raw.data() == heldRaw_.data()) {
            const auto offset = static_cast<std::size_t>(raw.data() - file_->Bytes().data());
            release = [this, offset](std::size_t done) { file_->ReleaseBefore(offset + done); };
        }
        DecodedEvents decoded;
        DecodeEventBuffer(settings, raw, &notifier_, sink, decoded, release);
        // The decoder's time span and error bits replace facts_; the records themselves went to
        // the sink.
        facts_ = RecordFacts{decoded.minInterval, decoded.firstTime, decoded.lastTime,
                             decoded.internalError};
    }
    ReleaseFile();
}

}  // namespace kvo
