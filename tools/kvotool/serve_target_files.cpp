/*
 * Loads raw memory images and a text symbol list into a SimulatedTarget, and writes a region of
 * target memory and its symbols back out in the same two forms. LoadTargetFiles reads each image
 * through ReadWholeFile, maps it with AddMemory and fills it with Poke. When a list path is given,
 * it then passes the list's text to LoadSymbolList, which defines one symbol per valid line.
 * SaveTargetFiles reads memory with Peek and writes the symbols sorted by name, skipping any name
 * the loader would reject, so its list loads back through LoadTargetFiles. Every function returns
 * an empty string on success and a message naming the file (and line) on failure.
 */
#include "tools/kvotool/serve_target_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tools/kvotool/serve_options.h"
#include "viewer/platform/str_format.h"

namespace kvo::tool {

namespace {

namespace fs = std::filesystem;

// A symbol list of 100000 lines fits well below this.
constexpr std::uintmax_t kMaxSymbolFileBytes = 16u << 20;

// Fills `bytes` with the whole file, which may be at most `maxBytes` long. On false, `problem`
// holds the reason and `bytes` may be left partly filled.
bool ReadWholeFile(const std::string& path,
                   std::uintmax_t maxBytes,
                   std::vector<uint8_t>* bytes,
                   std::string* problem) {
    std::error_code ec;
    // A missing path or a status error also ends up here, because is_regular_file then returns
    // false. Directories and devices are refused as well.
    if (!fs::is_regular_file(path, ec)) {
        *problem = StrFormat("%s: not a readable file", path.c_str());
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, ec);
    // On error file_size returns the all-ones value, so ec is tested first. The size limit also
    // bounds the allocation made below.
    if (ec || size > maxBytes) {
        *problem = StrFormat("%s: larger than %llu bytes", path.c_str(),
                             static_cast<unsigned long long>(maxBytes));
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = StrFormat("%s: cannot be opened", path.c_str());
        return false;
    }
    bytes->resize(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes->data()), static_cast<std::streamsize>(size));
    // gcount tells how many bytes actually arrived, so a file that shrank after file_size was
    // taken comes up short here.
    if (in.gcount() != static_cast<std::streamsize>(size)) {
        *problem = StrFormat("%s: read error", path.c_str());
        return false;
    }
    return true;
}

// Printable ASCII other than space. Bytes 0x80 and up fail whether char is signed or unsigned, so
// a name is always one word of the blank-separated list.
bool IsNameCharacter(char c) {
    return c > ' ' && c < 0x7F;
}

}  // namespace

// Stops at the first bad line, and symbols from earlier lines stay defined in `target`.
std::string LoadSymbolList(const std::string& text,
                           const std::string& origin,
                           SimulatedTarget& target) {
    std::size_t lineNumber = 0;
    std::size_t defined = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // find returns npos for a last line without a newline, and min turns that into the end of
        // the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        // This may step one past the end; the loop test then ends the scan, so a trailing newline
        // adds no empty line.
        at = end + 1;
        ++lineNumber;
        auto complaint = [&](const char* what) {
            return StrFormat("%s line %zu: %s", origin.c_str(), lineNumber, what);
        };
        // The length limit is checked before the comment is cut, so a long comment also makes the
        // line fail.
        if (line.size() > kMaxSymbolLineLength)
            return complaint("line too long");
        if (const std::size_t hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::replace(line.begin(), line.end(), '\t', ' ');
        // Strips the CR of CRLF text. This runs after the '#' cut, so a CR that follows a comment
        // has already gone with the comment.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();

        std::vector<std::string> fields;
        std::istringstream words(line);
        std::string word;
        // Stops after four words, because a fourth word is enough to show that the line has too
        // many fields.
        while (words >> word && fields.size() < 4)
            fields.push_back(word);
        if (fields.empty())
            continue;
        if (fields.size() < 2 || fields.size() > 3)
            return complaint("expected \"name address [size]\"");
        const std::string& name = fields[0];
        if (name.size() > kMaxSymbolNameLength ||
            !std::all_of(name.begin(), name.end(), IsNameCharacter))
            return complaint("bad symbol name");
        uint32_t address = 0;
        if (!ParseAddress(fields[1], &address))
            return complaint("bad address");
        // The size is 4 bytes when the third field is absent.
        uint32_t size = 4;
        if (fields.size() == 3 && !ParseAddress(fields[2], &size))
            return complaint("bad size");
        // Only valid lines are counted. The line of symbol kMaxSymbols + 1 fails after kMaxSymbols
        // symbols are already defined.
        if (++defined > kMaxSymbols)
            return complaint("too many symbols");
        target.DefineSymbol(name, address, size);
    }
    return {};
}

// Images are mapped in order, then the list is read. A failure returns at once without removing
// the images already mapped.
std::string LoadTargetFiles(const std::vector<ImageFile>& images,
                            const std::string& symbolsPath,
                            SimulatedTarget& target) {
    std::string problem;
    for (const ImageFile& image : images) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(image.path, SimulatedTarget::kMaxSegmentBytes, &bytes, &problem))
            return problem;
        if (bytes.empty())
            return StrFormat("%s: empty image", image.path.c_str());
        // Widened to 64 bits so the sum cannot wrap. Base 0xFFFFF000 with 0x2000 bytes gives
        // 0x100001000 and is refused, while an image ending exactly at 0xFFFFFFFF passes.
        if (uint64_t{image.base} + bytes.size() > 0x100000000ull)
            return StrFormat("%s: does not fit above 0x%08X", image.path.c_str(), image.base);
        // A failure of either AddMemory or Poke is reported as an overlap with another image.
        if (!target.AddMemory(image.base, static_cast<uint32_t>(bytes.size())) ||
            !target.Poke(image.base, bytes))
            return StrFormat("%s: overlaps another image at 0x%08X", image.path.c_str(),
                             image.base);
    }
    if (symbolsPath.empty())
        return {};
    std::vector<uint8_t> text;
    if (!ReadWholeFile(symbolsPath, kMaxSymbolFileBytes, &text, &problem))
        return problem;
    // The raw bytes become the text unchanged, and the path names the text in complaints.
    return LoadSymbolList(std::string(text.begin(), text.end()), symbolsPath, target);
}

// The image is written before the list, so a failure on the list still leaves the new image file
// behind.
std::string SaveTargetFiles(const SimulatedTarget& target,
                            uint32_t base,
                            uint32_t size,
                            const std::string& imagePath,
                            const std::string& symbolsPath) {
    std::vector<uint8_t> bytes(size);
    // Peek is expected to succeed only when the whole range is mapped; otherwise nothing is
    // written.
    if (!target.Peek(base, bytes))
        return StrFormat("the target has no memory 0x%08X to 0x%08X", base, base + size);
    std::ofstream image(imagePath, std::ios::binary | std::ios::trunc);
    image.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(size));
    // A failed open also shows here, because the stream stays failed and flush then reports false.
    if (!image.flush())
        return StrFormat("%s: cannot be written", imagePath.c_str());

    std::vector<std::string> names = target.SymbolNames();
    // Sorting makes the output identical for the same symbols, whatever order SymbolNames returns
    // them in.
    std::sort(names.begin(), names.end());
    std::ofstream list(symbolsPath, std::ios::trunc);
    // Starts with '#', so the loader skips this header line.
    list << "# name address size\n";
    for (const std::string& name : names) {
        const std::optional<TargetSymbol> symbol = target.Symbol(name);
        // These are the same name tests that LoadSymbolList applies, so every line written loads
        // back. A name without a current symbol is skipped too.
        if (!symbol || name.empty() || name.size() > kMaxSymbolNameLength ||
            !std::all_of(name.begin(), name.end(), IsNameCharacter))
            continue;  // names with blanks cannot be listed
        // The address is written as 0x and eight hex digits, the size in decimal, matching the
        // list form the loader reads.
        list << StrFormat("%s 0x%08X %u\n", name.c_str(), symbol->address, symbol->size);
    }
    if (!list.flush())
        return StrFormat("%s: cannot be written", symbolsPath.c_str());
    return {};
}

}  // namespace kvo::tool
