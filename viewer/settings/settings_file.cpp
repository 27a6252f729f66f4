/*
 * Reads and rewrites one section of an INI-like settings file. A section starts at a line
 * beginning with its header and ends at the next line whose first non-blank character is "[".
 * ReadSection finds the header, cuts comments off each later line, splits it into key and value
 * and hands the value to each directive of the table with that key. WriteSection holds the
 * in-process file lock and the cross-process lock, copies the old file into a work file, replaces
 * the section's setting lines with the directives' values and renames the work file over the old
 * one. The directives' written flags carry which ones still have to be written.
 */
#include "viewer/settings/settings_file.h"

#include "viewer/settings/line_reader.h"
#include "viewer/settings/replacement_file.h"
#include "viewer/settings/settings_locks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace kvo {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsBlank(char c) {
    // "\r" counts as blank so lines with CRLF endings trim like LF ones.
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

std::string_view TrimFront(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    // substr clamps to the string's size, so a shorter s simply compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

// A line of a section split into key and value; the value is empty when
// the line has no "=" or nothing after it.
struct SettingLine {
    std::string_view key;
    std::string_view value;
};

// The line is cut at its first "#" or ";" before the split.
SettingLine SplitSetting(std::string_view line) {
    // Because the cut comes first, a "#" or ";" inside a value ends it: "dir = a;b" gives the
    // value "a".
    const size_t comment = line.find_first_of("#;");
    if (comment != std::string_view::npos)
        line = line.substr(0, comment);
    SettingLine out;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        out.key = Trim(line);
    } else {
        out.key = Trim(line.substr(0, eq));
        out.value = Trim(line.substr(eq + 1));
    }
    return out;
}

bool IsCommentLine(std::string_view line) {
    const std::string_view t = TrimFront(line);
    return !t.empty() && (t[0] == '#' || t[0] == ';');
}

bool IsSectionStart(std::string_view line) {
    const std::string_view t = TrimFront(line);
    return !t.empty() && t[0] == '[';
}

// Collects write failures so that one check at the end decides.
class OutputFile {
  public:
    explicit OutputFile(std::FILE* f) : f_(f) {}
    void Put(std::string_view text) {
        if (!text.empty() && std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
            ok_ = false;
        }
    }
    void Fail() { ok_ = false; }
    bool ok() const { return ok_; }
    std::FILE* get() const { return f_; }

  private:
    std::FILE* f_;
    bool ok_ = true;
};

// Writes one directive as "key = value"; false for a malformed directive.
bool WriteDirective(OutputFile& out, Directive& d) {
    // Flagged before formatting, so a malformed directive is not tried again by WriteUnwritten.
    d.written = true;
    const std::optional<std::string> value = FormatDirectiveValue(d);
    if (!value) {
        std::fputs("Error in Config structure (Contact author).\n", stdout);
        return false;
    }
    out.Put(d.key);
    out.Put(" = ");
    out.Put(*value);
    return true;
}

int WriteMatching(OutputFile& out, std::span<Directive> table, std::string_view key) {
    int count = 0;
    for (Directive& d : table) {
        if (d.key == key && WriteDirective(out, d))
            ++count;
    }
    return count;
}

int WriteUnwritten(OutputFile& out, std::span<Directive> table) {
    int count = 0;
    for (Directive& d : table) {
        if (!d.written && WriteDirective(out, d))
            ++count;
    }
    return count;
}

// Copies the old file into the work file with the section replaced.
int WriteMerged(LineReader& in,
                OutputFile& out,
                std::span<Directive> table,
                const std::string& header) {
    std::string line;
    bool found = false;
    // Copies every line up to and including the header line, each with its original line end.
    while (!found && in.ReadHead(line)) {
        found = StartsWith(line, header);
        out.Put(line);
        if (!in.FinishLine(out.get()))
            out.Fail();
    }
    if (in.Failed())
        out.Fail();
    if (!found) {
        // Without the header the section is appended at the end, after a newline.
        out.Put("\n" + header + "\n");
        return WriteUnwritten(out, table);
    }

    int count = 0;
    bool endedAtHeader = false;
    while (in.ReadHead(line)) {
        // Comment lines of the section are kept in place.
        if (IsCommentLine(line)) {
            out.Put(line);
            if (!in.FinishLine(out.get()))
                out.Fail();
            continue;
        }
        // The next header's line was read but not finished; it is written after the new settings.
        if (IsSectionStart(line)) {
            endedAtHeader = true;
            break;
        }
        // The old setting line is dropped; the directives matching its key are written in its
        // place.
        in.FinishLine(nullptr);
        const SettingLine setting = SplitSetting(UpToNul(line));
        if (!setting.key.empty())
            count += WriteMatching(out, table, setting.key);
    }
    // Directives the old section did not name come last, before the next header.
    count += WriteUnwritten(out, table);
    if (endedAtHeader) {
        out.Put("\n");
        out.Put(line);
        // The rest of the header line and everything after it are copied unchanged.
        if (!in.FinishLine(out.get()) || !in.CopyRest(out.get()))
            out.Fail();
    }
    // Any read error fails the output, so an incomplete copy is never committed.
    if (in.Failed())
        out.Fail();
    return count;
}

}  // namespace

int ReadSection(const std::string& path,
                std::span<const Directive> table,
                const std::string& header) {
    std::lock_guard<std::mutex> guard(SettingsFileLock());
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return -1;
    LineReader in(file.get());
    std::string line;
    bool found = false;
    while (!found && in.ReadHead(line)) {
        found = StartsWith(line, header);
        // Lines before the header are skipped whole, however long.
        in.FinishLine(nullptr);
    }
    if (in.Failed())
        return -1;  // e.g. the path names a folder
    if (!found)
        return 0;

    int count = 0;
    int lineNumber = 0;
    while (in.ReadHead(line)) {
        in.FinishLine(nullptr);
        ++lineNumber;
        std::string_view text = UpToNul(line);
        // Comments are cut before the section test, so a commented-out header such as "# [X]" does
        // not end the section.
        const size_t comment = text.find_first_of("#;");
        if (comment != std::string_view::npos)
            text = text.substr(0, comment);
        if (IsSectionStart(text))
            break;
        const SettingLine setting = SplitSetting(text);
        if (setting.key.empty())
            continue;
        // Each directive with the key is set, so one line adds more than one to the count when the
        // table repeats a key.
        for (const Directive& d : table) {
            if (d.key != setting.key)
                continue;
            if (d.type == kValueText && d.bufSize < 1) {
                std::fprintf(stderr,
                             ">>> Wrong buf_size in Config_Tag struct: directive %s, buf_size "
                             "%d !!!\n",
                             d.key.c_str(), static_cast<int>(d.bufSize));
                continue;
            }
            if (!DirectiveIsWellFormed(d)) {
                std::fprintf(stdout, "Error in Config file %s on line %d\n", path.c_str(),
                             lineNumber);
                continue;
            }
            // An empty value is accepted only for text directives, which are set to the empty
            // string.
            if (setting.value.empty()) {
                if (d.type == kValueText) {
                    ParseDirectiveValue(d, "");
                    ++count;
                } else {
                    std::fprintf(stderr, ">>> Missing value in Config file %s on line %d !!!\n",
                                 path.c_str(), lineNumber);
                }
                continue;
            }
            ParseDirectiveValue(d, setting.value);
            ++count;
        }
    }
    return count;
}

int WriteSection(const std::string& path, std::span<Directive> table, const std::string& header) {
    std::lock_guard<std::mutex> guard(SettingsFileLock());
    // Cleared so WriteUnwritten writes every directive that the old section does not name.
    for (Directive& d : table)
        d.written = false;

    const std::filesystem::path target = ResolveLinkTarget(path);
    // The plug-in rewrites the same file: without this lock its update made
    // between our read and our rename would be lost.
    const SettingsProcessLock processLock(target.string());
    if (!processLock.Held()) {
        std::fprintf(stderr, ">>> Cannot lock Config file %s: %s !!!\n", path.c_str(),
                     processLock.Error().c_str());
        return -1;
    }
    // The work file sits in the target's folder, so the rename stays within one file system.
    ReplacementFile work(target.parent_path(), "temp-", ".$$$");
    if (!work.file())
        return -1;
    OutputFile out(work.file());

    int count = 0;
    FilePtr old(std::fopen(target.c_str(), "rb"));
    // ENOENT means there is no file yet, and a new one holding just this section is created.
    if (!old && errno != ENOENT) {
        // A file that exists but cannot be read is not replaced by one section.
        std::fprintf(stderr, ">>> Cannot read Config file %s: %s, not written !!!\n", path.c_str(),
                     std::strerror(errno));
        return -1;
    }
    if (!old) {
        out.Put(header + "\n");
        count = WriteUnwritten(out, table);
    } else {
        LineReader in(old.get());
        count = WriteMerged(in, out, table, header);
        // Closed before the commit so the old file is no longer open when it is replaced.
        old.reset();
    }
    // On any failure the commit is skipped and the work file's destructor removes it.
    if (!out.ok() || !work.CommitOver(target))
        return -1;
    return count;
}

}  // namespace kvo
