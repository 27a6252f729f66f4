#pragma once
// Standard file open and save dialogs, and the filter texts they take.
//
// Filters are written as pairs "description|pattern", each separated by '|',
// for example "kvo Data Files (*.kvo)|*.kvo" or "Link Config File|*.icf||";
// a pattern may hold several globs separated by ';'.

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvo {

struct FileDialogRequest {
    std::string title;             // empty: the dialog's own title
    std::string filter;            // description|pattern pairs
    std::string defaultExtension;  // without the dot; added to a chosen name that has none
    std::string initialFile;       // offered as the chosen file; empty: none
    std::string initialFolder;     // where to start when there is no initial file
};

class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // Asks for one existing file; nothing when the user cancels.
    virtual std::optional<std::string> OpenFile(const FileDialogRequest& request) = 0;
    // Asks for a file name to write, asking before an existing file is
    // replaced; nothing when the user cancels.
    virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
};

struct FileFilterEntry {
    std::string description;
    std::vector<std::string> patterns;  // e.g. "*.kvo"

    friend bool operator==(const FileFilterEntry&, const FileFilterEntry&) = default;
};

// Splits a filter text into its entries; a description without a pattern
// and empty pairs are dropped.
std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter);

// The path with ".<extension>" added when its file name has no extension;
// unchanged when the extension is empty.
std::string ApplyDefaultExtension(const std::string& path, std::string_view extension);

// Answers from a script, for tests: each dialog takes the next answer (a
// path, or nothing for Cancel); with no answer left it cancels. Every
// request is kept.
class ScriptedFileDialogs : public FileDialogs {
  public:
    enum class Kind { kOpen, kSave };
    struct Asked {
        Kind kind;
        FileDialogRequest request;
    };

    std::optional<std::string> OpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> SaveFile(const FileDialogRequest& request) override;

    std::deque<std::optional<std::string>> answers;
    std::vector<Asked> asked;

  private:
    std::optional<std::string> Next();
};

}  // namespace kvo
