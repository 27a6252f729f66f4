/*
 * Sends report text to its three destinations. StringLineWriter appends to two in-memory strings.
 * FileLineWriter writes the output and diagnostic files, turning each line feed into CR LF. A
 * failed write is recorded in failed_ rather than stopping anything, so the order is Open, then
 * any number of Writes, then Close to learn the result. DiscardDiagnostics may come before Close
 * to drop the diagnostic file.
 */
#include "regionfit/line_writer.h"

#include <cstdio>

namespace regionfit {

void StringLineWriter::Write(Destination destination, std::string_view text) {
    switch (destination) {
        case Destination::Output:
            output.append(text);
            break;
        case Destination::DiagnosticsWhenOn:
            // Only DiagnosticsWhenOn depends on the flag. DiagnosticsAlways text is kept even with
            // diagnostics off.
            if (diagnostics_) {
                diagnostics.append(text);
            }
            break;
        case Destination::DiagnosticsAlways:
            diagnostics.append(text);
            break;
    }
}

FileLineWriter::~FileLineWriter() = default;

bool FileLineWriter::Open(const std::string& outputPath, const std::string& diagnosticsPath) {
    diagnosticsPath_ = diagnosticsPath;
    output_.reset(std::fopen(outputPath.c_str(), "wb"));
    if (output_) {
        // The diagnostic file is created only after the output file opened, so a failed Open never
        // leaves a diagnostic file without an output file.
        diagnosticsFile_.reset(std::fopen(diagnosticsPath.c_str(), "wb"));
    }
    failed_ = !output_ || !diagnosticsFile_;
    return !failed_;
}

void FileLineWriter::Put(std::FILE* file, std::string_view text) {
    // Writing to a file that is not open counts as a failed write and makes Close report failure.
    if (file == nullptr) {
        failed_ = true;
        return;
    }
    size_t start = 0;
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        // Text between line feeds is written unchanged and each line feed becomes CR LF, so "a\nb"
        // becomes "a", CR LF, "b". Text that ends without a line feed gets none added.
        if (end > start && std::fwrite(text.data() + start, 1, end - start, file) != end - start) {
            failed_ = true;
        }
        if (lf == std::string_view::npos) {
            break;
        }
        if (std::fwrite("\r\n", 1, 2, file) != 2) {
            failed_ = true;
        }
        start = lf + 1;
    }
}

void FileLineWriter::Write(Destination destination, std::string_view text) {
    switch (destination) {
        case Destination::Output:
            Put(output_.get(), text);
            break;
        case Destination::DiagnosticsWhenOn:
            // With the option on, DiagnosticsWhenOn goes through Put even after DiscardDiagnostics
            // and so flags a failure. DiagnosticsAlways instead skips a closed file silently.
            if (diagnostics_) {
                Put(diagnosticsFile_.get(), text);
            }
            break;
        case Destination::DiagnosticsAlways:
            if (diagnosticsFile_) {
                Put(diagnosticsFile_.get(), text);
            }
            break;
    }
}

bool FileLineWriter::CloseOne(FilePtr& file) {
    if (!file) {
        return true;
    }
    // The file is flushed and checked before release, so fclose runs once, by hand rather than
    // through FileCloser, and its result can be returned.
    const bool ok = std::fflush(file.get()) == 0 && !std::ferror(file.get());
    const bool closed = std::fclose(file.release()) == 0;
    return ok && closed;
}

void FileLineWriter::DiscardDiagnostics() {
    if (diagnosticsFile_) {
        CloseOne(diagnosticsFile_);
        // The file is closed before it is removed, and the result of remove is not checked.
        // diagnosticsFile_ is left empty, so a later Close treats it as already closed.
        std::remove(diagnosticsPath_.c_str());
    }
}

bool FileLineWriter::Close() {
    const bool outputOk = CloseOne(output_);
    const bool diagnosticsOk = CloseOne(diagnosticsFile_);
    return outputOk && diagnosticsOk && !failed_;
}

}  // namespace regionfit
