#pragma once
// The three destinations every report line goes to, and the writer that owns
// Regionfit.txt and RegionfitDiag.txt. Files are written as text the users
// paste into their linker configuration: each line feed becomes CR LF.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace regionfit {

enum class Destination {
    Output,             // Regionfit.txt
    DiagnosticsWhenOn,  // RegionfitDiag.txt, only with the diagnostics option
    DiagnosticsAlways,  // RegionfitDiag.txt (deleted after a good run when off)
};

class LineWriter {
  public:
    virtual ~LineWriter() = default;
    virtual void Write(Destination destination, std::string_view text) = 0;
};

// Keeps both texts in memory with plain line feeds; for tests and tools.
class StringLineWriter : public LineWriter {
  public:
    explicit StringLineWriter(bool diagnostics) : diagnostics_(diagnostics) {}
    void Write(Destination destination, std::string_view text) override;

    std::string output;
    std::string diagnostics;

  private:
    bool diagnostics_;
};

class FileLineWriter : public LineWriter {
  public:
    explicit FileLineWriter(bool diagnostics) : diagnostics_(diagnostics) {}
    ~FileLineWriter() override;
    FileLineWriter(const FileLineWriter&) = delete;
    FileLineWriter& operator=(const FileLineWriter&) = delete;

    // Creates (or empties) both files; false when either cannot be created.
    bool Open(const std::string& outputPath, const std::string& diagnosticsPath);
    void Write(Destination destination, std::string_view text) override;
    // Closes and deletes the diagnostic file.
    void DiscardDiagnostics();
    // Closes both files; false when any write or the close itself failed.
    bool Close();

  private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

    void Put(std::FILE* file, std::string_view text);
    bool CloseOne(FilePtr& file);

    bool diagnostics_;
    bool failed_ = false;
    FilePtr output_;
    FilePtr diagnosticsFile_;
    std::string diagnosticsPath_;
};

}  // namespace regionfit
