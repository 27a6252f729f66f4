/*
 * Turns "description|pattern" filter text into entries, adds a default extension to a chosen path,
 * and plays scripted dialog answers for tests. ParseFileFilter splits the text on '|' into pairs
 * and each pattern field on ';', trimming blanks. ScriptedFileDialogs keeps every request in
 * asked, then both dialog kinds take the next queued answer through Next.
 */
#include "viewer/platform/file_dialogs.h"

namespace kvo {

namespace {

// Empty fields are kept. "a||b" gives "a", "", "b", and "x|" gives "x" and "", so an empty text
// yields one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

}  // namespace

std::vector<FileFilterEntry> ParseFileFilter(std::string_view filter) {
    std::vector<FileFilterEntry> entries;
    const std::vector<std::string_view> fields = Split(filter, '|');
    // Fields are taken two at a time, and an odd last field (a description with no pattern) is
    // never read. For example, "Link Config File|*.icf||" splits into four fields, and its second
    // pair "", "" is dropped below.
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        FileFilterEntry entry;
        entry.description = std::string(fields[i]);
        for (std::string_view pattern : Split(fields[i + 1], ';')) {
            pattern = Trim(pattern);
            if (!pattern.empty())
                entry.patterns.emplace_back(pattern);
        }
        if (entry.description.empty() && entry.patterns.empty())
            continue;
        // A description whose pattern field holds only blanks or ';' gives no entry.
        if (entry.patterns.empty())
            continue;
        // With patterns but no description, the first pattern becomes the label, so "|*.kvo" is
        // listed as "*.kvo".
        if (entry.description.empty())
            entry.description = entry.patterns.front();
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string ApplyDefaultExtension(const std::string& path, std::string_view extension) {
    while (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    // A path ending in '/' names a folder, not a file, so nothing is added to it.
    if (extension.empty() || path.empty() || path.back() == '/')
        return path;
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot only counts inside the file name. For "dir.d/file" the slash is at 5, nameStart is 6
    // and the dot is at 3, so the result is "dir.d/file.kvo". Leading dots of the extension were
    // stripped above, so ".kvo" works like "kvo".
    const std::size_t dot = path.rfind('.');
    // A leading dot (".profile") is a hidden name, not an extension.
    if (dot != std::string::npos && dot > nameStart)
        return path;
    return path + "." + std::string(extension);
}

// An empty queue cancels, and so does a queued answer that is itself empty.
std::optional<std::string> ScriptedFileDialogs::Next() {
    if (answers.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedFileDialogs::OpenFile(const FileDialogRequest& request) {
    asked.push_back(Asked{Kind::kOpen, request});
    return Next();
}

std::optional<std::string> ScriptedFileDialogs::SaveFile(const FileDialogRequest& request) {
    asked.push_back(Asked{Kind::kSave, request});
    return Next();
}

}  // namespace kvo
