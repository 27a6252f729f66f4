#include "viewer/settings/settings_file.h"

#include "viewer/settings/line_reader.h"
#include "viewer/settings/settings_locks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kvo {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

bool IsBlank(char c) {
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
    while (!found && in.ReadHead(line)) {
        found = StartsWith(line, header);
        out.Put(line);
        if (!in.FinishLine(out.get()))
            out.Fail();
    }
    if (in.Failed())
        out.Fail();
    if (!found) {
        out.Put("\n" + header + "\n");
        return WriteUnwritten(out, table);
    }

    int count = 0;
    bool endedAtHeader = false;
    while (in.ReadHead(line)) {
        if (IsCommentLine(line)) {
            out.Put(line);
            if (!in.FinishLine(out.get()))
                out.Fail();
            continue;
        }
        if (IsSectionStart(line)) {
            endedAtHeader = true;
            break;
        }
        in.FinishLine(nullptr);
        const SettingLine setting = SplitSetting(UpToNul(line));
        if (!setting.key.empty())
            count += WriteMatching(out, table, setting.key);
    }
    count += WriteUnwritten(out, table);
    if (endedAtHeader) {
        out.Put("\n");
        out.Put(line);
        if (!in.FinishLine(out.get()) || !in.CopyRest(out.get()))
            out.Fail();
    }
    if (in.Failed())
        out.Fail();
    return count;
}

// The file the path names, following a symbolic link so that renaming the
// work file replaces the file and not the link.
std::filesystem::path ResolveTarget(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::is_symlink(p, ec)) {
        std::filesystem::path target = std::filesystem::canonical(p, ec);
        if (!ec)
            return target;
    }
    return p;
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A uniquely named work file in the settings file's folder; removed again
// unless it was committed by renaming it over the settings file.
class WorkFile {
  public:
    explicit WorkFile(const std::filesystem::path& folder) {
        std::string pattern =
            (folder.empty() ? std::filesystem::path(".") : folder) / "temp-XXXXXX.$$$";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkstemps(name.data(), 4);
        if (fd < 0)
            return;
        path_ = name.data();
        file_ = ::fdopen(fd, "wb");
        if (!file_)
            ::close(fd);
    }
    ~WorkFile() {
        if (file_)
            std::fclose(file_);
        if (!path_.empty() && !committed_)
            ::unlink(path_.c_str());
    }
    WorkFile(const WorkFile&) = delete;
    WorkFile& operator=(const WorkFile&) = delete;

    std::FILE* file() const { return file_; }

    // Flushes to disk, takes over the mode of the file it replaces and
    // renames itself over it.
    bool CommitOver(const std::filesystem::path& target) {
        if (!file_)
            return false;
        bool ok = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
        struct stat st;
        if (ok && ::stat(target.c_str(), &st) == 0) {
            ::fchmod(::fileno(file_), st.st_mode & 07777);
        } else if (ok) {
            ::fchmod(::fileno(file_), 0644);
        }
        ok = (std::fclose(file_) == 0) && ok;
        file_ = nullptr;
        if (!ok)
            return false;
        if (::rename(path_.c_str(), target.c_str()) != 0)
            return false;
        committed_ = true;
        SyncFolder(target.parent_path().empty() ? std::filesystem::path(".")
                                                : target.parent_path());
        return true;
    }

  private:
    std::string path_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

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
        const size_t comment = text.find_first_of("#;");
        if (comment != std::string_view::npos)
            text = text.substr(0, comment);
        if (IsSectionStart(text))
            break;
        const SettingLine setting = SplitSetting(text);
        if (setting.key.empty())
            continue;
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
    for (Directive& d : table)
        d.written = false;

    const std::filesystem::path target = ResolveTarget(path);
    WorkFile work(target.parent_path());
    if (!work.file())
        return -1;
    OutputFile out(work.file());

    int count = 0;
    FilePtr old(std::fopen(target.c_str(), "rb"));
    if (!old) {
        out.Put(header + "\n");
        count = WriteUnwritten(out, table);
    } else {
        LineReader in(old.get());
        count = WriteMerged(in, out, table, header);
        old.reset();
    }
    if (!out.ok() || !work.CommitOver(target))
        return -1;
    return count;
}

}  // namespace kvo
