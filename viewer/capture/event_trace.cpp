#include "viewer/capture/event_trace.h"

#include <utility>

#include "viewer/capture/decode_event_buffer.h"
#include "viewer/capture/event_buffer_repair.h"
#include "viewer/platform/notifier.h"
#include "viewer/platform/str_format.h"

namespace kvo {

EventTrace::EventTrace(Notifier& notifier) : notifier_(notifier) {}

std::span<const uint8_t> EventTrace::RawBuffer() const {
    if (rawBuffer.empty())
        return heldRaw_;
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

void EventTrace::ReleaseFile() {
    heldRaw_ = {};
    file_.reset();
}

void EventTrace::BeginRead(const std::string& path) {
    ReleaseFile();
    flags.bufferDecoded = false;
    flags.timelineBuilt = false;
    currentDataFile = path;
    if (startupModeText && *startupModeText == "ActiveFile")
        *startupModeText = path;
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
    for (;;) {
        capture = ParseCapture(file_->Bytes(), path, config, file_->ReadFailed());
        if (!capture.wantedMore || !file_->More())
            break;
        file_->ReadMore();
    }
    return TakeOver(capture);
}

ReadStatus EventTrace::TakeOver(const CaptureFile& capture) {
    using Stage = CaptureStage;
    kernelVersion = capture.kernelVersion;
    tracelensVersion = capture.tracelensVersion;
    dataFileVersion = capture.dataFileVersion;

    if (capture.Reached(Stage::kEventBuffer)) {
        // Everything derived from the previous capture goes; what this file
        // does not carry reads as empty.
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

        fileRecordCount = capture.fileRecordCount;
        bufferStart = capture.bufferStart;
        bufferEnd = capture.bufferEnd;
        bufferByteCount = capture.bufferByteCount;
        recordCapacity = capture.recordCapacity;
        rawBuffer.clear();
        heldRaw_ = {};
        if (readScope.keepRawBuffer) {
            rawBuffer.reserve(capture.raw.size() + kSpareRecordBytes);
            rawBuffer.assign(capture.raw.begin(), capture.raw.end());
            rawBuffer.resize(capture.raw.size() + kSpareRecordBytes, 0);
        } else {
            rawBuffer.shrink_to_fit();
            heldRaw_ = capture.raw;
        }
    }
    if (capture.Reached(Stage::kConfigSize))
        configSize = capture.configSize;
    if (capture.Reached(Stage::kConfig))
        config = capture.config;
    if (capture.Reached(Stage::kPrintRing)) {
        flags.printRingPresent = capture.printRingPresent;
        printRingHeader = capture.printRingHeader;
        printRingSize = capture.printRingSize;
        printRing = capture.printRing;
    }
    if (capture.Reached(Stage::kTables))
        tables = capture.tables;
    if (capture.Reached(Stage::kResourceUsage)) {
        resourceUsageSize = capture.resourceUsageSize;
        resourceUsage = capture.resourceUsage;
    }
    if (capture.Reached(Stage::kRegions)) {
        regionCountInFile = capture.regionCountInFile;
        if (regionCountInFile != 0) {
            regionCount = capture.regionCount;
            regionTable = capture.regionTable;
            regionTableChecked = false;
        }
    }
    if (capture.Reached(Stage::kProfile))
        profile = capture.profile;

    diagnostics_ = capture.diagnostics;
    if (readScope.showDiagnostics) {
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
    flags.dataLoaded = true;
    return ReadStatus::kRead;
}

void EventTrace::Finish(const LoadProgressScope& progress) {
    if (fileRecordCount != 0) {
        flags.viewFitted = false;
        flags.bufferDecoded = false;
        progress.Step(LoadStep::kDecode);
        MassageEventTraceBuffer(*this);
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
}

ReadStatus EventTrace::ReadDataFile(const std::string& path) {
    if (flags.dataLoaded)
        return ReadStatus::kRead;
    if (!OpenFile(path))
        return ReadStatus::kOpenFailed;
    const LoadProgressScope progress(loadProgress);
    const ReadStatus status = TakeOpenFile(path);
    if (Loaded(status))
        Finish(progress);
    ReleaseFile();
    return status;
}

ReadStatus EventTrace::ReadBytes(std::span<const uint8_t> bytes, const std::string& path) {
    if (flags.dataLoaded)
        return ReadStatus::kRead;
    BeginRead(path);
    const LoadProgressScope progress(loadProgress);
    ResetCapture();
    const ReadStatus status = TakeOver(ParseCapture(bytes, path, config));
    if (Loaded(status))
        Finish(progress);
    ReleaseFile();
    return status;
}

ReadStatus EventTrace::OpenDataFile(const std::string& path) {
    if (flags.dataLoaded)
        return ReadStatus::kRead;
    if (!OpenFile(path))
        return ReadStatus::kOpenFailed;
    const ReadStatus status = TakeOpenFile(path);
    if (!Loaded(status))
        ReleaseFile();
    return status;
}

void EventTrace::DecodeRecords(const RecordBlockSink& sink) {
    flags.bufferDecoded = true;
    flags.viewFitted = fileRecordCount == 0;
    if (fileRecordCount != 0) {
        const DecodeSettings settings =
            DecodeSettings::FromCapture(config, kernelVersion, tracelensVersion, fileRecordCount);
        const std::span<const uint8_t> raw = RawBuffer();
        // The file's pages behind the decoder go back as it walks, so that a
        // capture of any size needs little more than one block of records.
        BytesDoneHook release;
        if (file_ && !heldRaw_.empty() && raw.data() == heldRaw_.data()) {
            const auto offset = static_cast<std::size_t>(raw.data() - file_->Bytes().data());
            release = [this, offset](std::size_t done) { file_->ReleaseBefore(offset + done); };
        }
        DecodedEvents decoded;
        DecodeEventBuffer(settings, raw, &notifier_, sink, decoded, release);
        minInterval = decoded.minInterval;
        firstTime = decoded.firstTime;
        lastTime = decoded.lastTime;
        internalError = decoded.internalError;
    }
    ReleaseFile();
}

}  // namespace kvo
