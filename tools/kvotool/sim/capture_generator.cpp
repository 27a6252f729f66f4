/*
 * Runs the kernel model through a RecordWriter into a ByteSink, then turns the result into a
 * capture in one of three ways: streamed to a file, kept whole in a CaptureBuilder, or only
 * measured. All three share RunModel, and FillCaptureTables derives the tables from the model, the
 * run summary and the buffer's place. GenerateCapture writes a 28-byte header with a placeholder
 * buffer end and size, streams the buffer, and appends the table bytes that CaptureBuilder::Build
 * puts after its own header. It then seeks back to patch the two placeholders and removes the file
 * on any failure.
 */
#include "tools/kvotool/sim/capture_generator.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "tools/kvotool/sim/capture_tables_writer.h"
#include "tools/kvotool/sim/kernel_simulation.h"
#include "tools/kvotool/sim/record_writer.h"
#include "tools/kvotool/sim/target_model.h"
#include "viewer/platform/byte_order.h"

namespace kvo::sim {

namespace {

// Fields 1 to 7 take 28 bytes; fields 6 and 7 (buffer end and byte count)
// are written again once the buffer is known.
constexpr long kBufferEndOffset = 20;
constexpr std::size_t kHeaderBytes = 28;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};

struct Run {
    RunSummary summary;
    GenResult result;
};

// Fails when the writer reports an error, or when the buffer is too long for the header's 32-bit
// byte count.
Run RunModel(const GenOptions& options, ByteSink& sink) {
    Run run;
    const TargetModel model(options);
    RecordWriter writer(options, KernelSimulation::FineHz(options), sink);
    KernelSimulation simulation(model, writer);
    run.summary = simulation.Run();
    run.result.records = writer.recordsWritten();
    run.result.bufferBytes = sink.size();
    run.result.profileFrames = run.summary.profileFrames;
    run.result.printEntries = run.summary.printEntries;
    if (writer.Failed()) {
        run.result.error = writer.error();
    } else if (run.result.bufferBytes > 0xFFFFFFFFull) {
        run.result.error = "the event buffer would exceed 4 GB; ask for fewer records";
    } else {
        run.result.ok = true;
    }
    return run;
}

EventBufferPlace PlaceOf(uint64_t bytes) {
    EventBufferPlace place;
    place.bytes = bytes;
    // The end is the last byte, inclusive: start 0x1000 with 16 bytes ends at 0x100F, and an empty
    // buffer ends at its start.
    place.end = static_cast<uint32_t>(place.start + (bytes == 0 ? 0 : bytes - 1));
    return place;
}

}  // namespace

GenResult GenerateEventBuffer(const GenOptions& options, ByteSink& sink) {
    GenResult result;
    if (const std::string problem = options.Validate(); !problem.empty()) {
        result.error = problem;
        return result;
    }
    Run run = RunModel(options, sink);
    if (run.result.ok) {
        // The tables are built and then discarded; only the sink receives output.
        CaptureBuilder tables;
        FillCaptureTables(TargetModel(options), run.summary, PlaceOf(run.result.bufferBytes),
                          tables);
    }
    return run.result;
}

GenResult GenerateCaptureInMemory(const GenOptions& options, CaptureBuilder& capture) {
    GenResult result;
    if (const std::string problem = options.Validate(); !problem.empty()) {
        result.error = problem;
        return result;
    }
    VectorSink sink;
    Run run = RunModel(options, sink);
    if (!run.result.ok)
        return run.result;
    const EventBufferPlace place = PlaceOf(run.result.bufferBytes);
    FillCaptureTables(TargetModel(options), run.summary, place, capture);
    // FillCaptureTables leaves recordCount at 0, so the in-memory capture sets it here.
    capture.recordCount = static_cast<uint32_t>(options.records);
    capture.rawBuffer = std::move(sink.bytes);
    return run.result;
}

GenResult GenerateCapture(const GenOptions& options, const std::string& path) {
    GenResult result;
    if (const std::string problem = options.Validate(); !problem.empty()) {
        result.error = problem;
        return result;
    }
    // The header is patched in place and a failed run removes what it wrote,
    // so only a regular file (or a new one) will do: never a device or a pipe.
    std::error_code ec;
    // Because ec is passed, a missing path yields a status that does not exist, and it goes on to
    // fopen.
    const auto status = std::filesystem::status(path, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        result.error = path + " is not a regular file";
        return result;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        result.error = "cannot write " + path;
        return result;
    }
    // Closes the file before removing it. Every later error returns through here.
    auto fail = [&](const std::string& why) {
        file.reset();
        std::remove(path.c_str());
        GenResult failed;
        failed.error = why;
        return failed;
    };

    // Fields 1 to 7; the record count is known from the options.
    uint8_t header[kHeaderBytes];
    StoreLe32(header, options.kernelVersion);
    StoreLe32(header + 4, TracelensVersionWord(options));
    StoreLe32(header + 8, 520);
    StoreLe32(header + 12, static_cast<uint32_t>(options.records));
    StoreLe32(header + 16, TargetModel::kEventBufferStart);
    // Placeholders: the end equals the start and the byte count is 0 until the patch at
    // kBufferEndOffset.
    StoreLe32(header + 20, TargetModel::kEventBufferStart);
    StoreLe32(header + 24, 0);
    if (std::fwrite(header, 1, sizeof header, file.get()) != sizeof header)
        return fail("cannot write " + path);

    Run run;
    {
        // The sink lives in its own scope, so its destructor's Flush runs before the tail is
        // appended. The explicit Flush is the one that reports write errors.
        FileSink sink(file.get());
        run = RunModel(options, sink);
        if (!sink.Flush())
            return fail("cannot write " + path);
    }
    if (!run.result.ok)
        return fail(run.result.error);
    // A complete run must write exactly the record count already stored in the header.
    if (run.result.records != options.records)
        return fail("the model stopped early");

    // Fields 9 to 22: everything after the buffer, through the capture writer.
    const EventBufferPlace place = PlaceOf(run.result.bufferBytes);
    CaptureBuilder tables;
    FillCaptureTables(TargetModel(options), run.summary, place, tables);
    const std::vector<uint8_t> bytes = tables.Build();
    // Build returns a whole capture image whose first kHeaderBytes take the place of the header
    // already on disk, so they are skipped.
    if (bytes.size() < kHeaderBytes)
        return fail("capture tables could not be built");
    const std::size_t tail = bytes.size() - kHeaderBytes;
    if (std::fwrite(bytes.data() + kHeaderBytes, 1, tail, file.get()) != tail)
        return fail("cannot write " + path);

    uint8_t patch[8];
    StoreLe32(patch, place.end);
    StoreLe32(patch + 4, static_cast<uint32_t>(run.result.bufferBytes));
    // fseek fails on a stream that cannot seek, hence the message asking for a file.
    if (std::fseek(file.get(), kBufferEndOffset, SEEK_SET) != 0 ||
        std::fwrite(patch, 1, sizeof patch, file.get()) != sizeof patch) {
        return fail("cannot update the header of " + path + " (the output must be a file)");
    }
    // release hands the FILE over to fclose so that its result can be checked, and the unique_ptr
    // then no longer closes it.
    if (std::fclose(file.release()) != 0) {
        std::remove(path.c_str());
        GenResult failed;
        failed.error = "cannot write " + path;
        return failed;
    }
    result = run.result;
    result.fileBytes = kHeaderBytes + run.result.bufferBytes + tail;
    return result;
}

}  // namespace kvo::sim
