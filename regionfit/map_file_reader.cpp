/*
 * Reads the map file of a previous link for two purposes. It answers the optimiser's questions (is
 * a block named after the placement marker, and what free tail does a container have) and it
 * writes the block-tail and internal-gap sections of the diagnostic report. The queries share text
 * loaded lazily once by EnsureLoaded, while WriteMapReport reads the file afresh on each call.
 * Lines come through MapLineReader and fields through FieldScanner. WriteBlockTails fills
 * emptyContentNames_ as it goes and consults it for later tail lines.
 */
#include "regionfit/map_file_reader.h"

#include <utility>

#include "regionfit/field_scanner.h"
#include "regionfit/str_format.h"
#include "regionfit/text_file.h"

namespace regionfit {

namespace {

// A column heading. Only map text after its first occurrence is searched for block names.
constexpr std::string_view kPlacementMarker = "Section                 Kind";
// Lines this close to the end of the text are not examined.
constexpr size_t kEndFreeStopRemaining = 201;
// The two report loops stop once fewer than this many characters remain, so the map's closing
// lines are never reported.
constexpr size_t kReportStopRemaining = 40;
constexpr size_t kMaxWord = 40;
constexpr size_t kMaxEmptyContentName = 31;

bool Contains(std::string_view line, std::string_view what) {
    return line.find(what) != std::string_view::npos;
}

// Two line feeds and an 82-dash rule with no final line feed, so callers follow it with their own
// "\n\n" and heading.
std::string Dashes() {
    return "\n\n" + std::string(82, '-');
}

// A "define block NAME ... { }" line: the name of a block with an empty list.
bool EmptyContentName(const std::string& line, std::string& name) {
    FieldScanner scanner(line);
    std::string first;
    std::string second;
    std::string third;
    // Three words must be present before any is checked. The name is read up to kMaxWord
    // characters here and cut again to kMaxEmptyContentName below.
    if (!scanner.Word(first, 9) || !scanner.Word(second, 9) || !scanner.Word(third, kMaxWord)) {
        return false;
    }
    if (first != "define" || second != "block") {
        return false;
    }
    const size_t brace = line.find('{');
    if (brace == std::string::npos) {
        return false;
    }
    // Only spaces and tabs may stand between the braces: "{ }" and "{}" match, while "{ x }" or a
    // brace that ends the line does not.
    const size_t next = line.find_first_not_of(" \t", brace + 1);
    if (next == std::string::npos || line[next] != '}') {
        return false;
    }
    name = third.substr(0, kMaxEmptyContentName);
    return true;
}

}  // namespace

// Returns the next line without its line feed, with single quotes removed and at most kMaxMapLine
// raw characters examined. A quoted line therefore comes out shorter than the cut. A final line
// without a line feed is still returned, and text ending in a line feed yields no extra empty
// line.
bool MapLineReader::Next(std::string& line) {
    if (pos_ >= text_.size()) {
        return false;
    }
    size_t lf = text_.find('\n', pos_);
    const size_t end = lf == std::string_view::npos ? text_.size() : lf;
    const std::string_view raw = text_.substr(pos_, end - pos_);
    pos_ = lf == std::string_view::npos ? text_.size() : lf + 1;
    line.clear();
    for (size_t i = 0; i < raw.size() && i < kMaxMapLine; ++i) {
        if (raw[i] != '\'') {
            line.push_back(raw[i]);
        }
    }
    return true;
}

MapFileReader::MapFileReader(RunState& state, std::string mapPath)
    : state_(state), mapPath_(std::move(mapPath)) {}

// The text and the marker offset are loaded on first use. A failed read is not remembered, so each
// later query tries the file again.
bool MapFileReader::EnsureLoaded() {
    if (loaded_) {
        return true;
    }
    if (mapPath_.empty()) {
        return false;
    }
    std::optional<std::string> text = ReadTextFile(mapPath_, kMaxMapText);
    if (!text) {
        return false;
    }
    mapText_ = std::move(*text);
    placementMarker_ = mapText_.find(kPlacementMarker);
    loaded_ = true;
    return true;
}

// With no usable map or no placement marker, every block counts as present. Otherwise any
// occurrence of the name after the marker counts, including inside a longer name.
bool MapFileReader::BlockPresent(std::string_view name) {
    if (!EnsureLoaded() || placementMarker_ == std::string::npos) {
        return true;
    }
    return mapText_.find(name, placementMarker_) != std::string::npos;
}

uint32_t MapFileReader::EndFree(std::string_view containerName) {
    if (!EnsureLoaded()) {
        return 0;
    }
    MapLineReader lines(mapText_, 0);
    std::string line;
    // Scans from the start for a "<Block tail>" line whose first word equals the container name
    // and returns its second number. The line just read is dropped, even if it would match, once
    // Remaining reaches kEndFreeStopRemaining.
    while (lines.Next(line)) {
        if (lines.Remaining() <= kEndFreeStopRemaining) {
            break;
        }
        if (!Contains(line, "<Block tail>")) {
            continue;
        }
        FieldScanner scanner(line);
        std::string name;
        std::string kind;
        uint32_t address = 0;
        uint32_t tail = 0;
        if (scanner.Word(name, kMaxWord) && scanner.Word(kind, kMaxWord) && scanner.Hex(address)) {
            // The tail is the number after the address. If the address cannot be read, tail stays
            // 0 and a matching container gives 0.
            scanner.Hex(tail);
        }
        if (name == containerName) {
            return tail;
        }
    }
    return 0;
}

// Without a map path there is nothing to report, and the result is Ok. A path that is missing or
// unreadable gives MapMissing before any report line is written. Otherwise the tails come first,
// then the key explaining their opt column, then the gaps.
MapReport MapFileReader::WriteMapReport() {
    if (mapPath_.empty()) {
        return MapReport::Ok;
    }
    if (!FileExists(mapPath_)) {
        return MapReport::MapMissing;
    }
    std::optional<std::string> text = ReadTextFile(mapPath_, kMaxMapText);
    if (!text) {
        return MapReport::MapMissing;
    }
    state_.Write(Destination::DiagnosticsWhenOn, Dashes() + "\n\nBlock Tails (Wastage)\n\n");
    WriteBlockTails(*text);
    state_.Write(Destination::DiagnosticsWhenOn,
                 "\nOptimization Key\n\n"
                 "     R  tail >= 1/2 region      Divide region size by 2 in .icf, and change "
                 "multipler to 8/8\n"
                 "     S  tail >  subregion size  In size =, reduce multiplier (e.g. 6/8 to 5/8) "
                 "in .icf\n"
                 "     -  tail == region size     Delete region since empty\n");
    WriteInternalGaps(*text);
    return MapReport::Ok;
}

void MapFileReader::WriteContainerTotal(uint32_t total) {
    // A zero total prints "(none)", whether no tails were listed or they summed to 0. The total is
    // also shown as signed decimal, so values from 0x80000000 up print negative.
    if (total == 0) {
        state_.Write(Destination::DiagnosticsWhenOn, "     (none)\n");
        return;
    }
    state_.Write(Destination::DiagnosticsWhenOn,
                 "                                                 ----------\n");
    state_.Write(Destination::DiagnosticsWhenOn,
                 "                                          Total: ");
    state_.Write(Destination::DiagnosticsWhenOn,
                 StrFormat("%#10x (%d)\n\n", total, static_cast<int32_t>(total)));
}

bool MapFileReader::IsEmptyContentBlock(std::string_view name) const {
    for (const std::string& empty : emptyContentNames_) {
        if (empty == name) {
            return true;
        }
    }
    return false;
}

bool MapFileReader::IsListedBlock(std::string_view name) const {
    // Exact name match against every entry in state_.allBlocks.
    for (const blockFixedOrderStruct& entry : state_.allBlocks) {
        if (entry.name == name) {
            return true;
        }
    }
    return false;
}

// Walks the map once, keeping the current container plus the size and line number of the last
// "<Block>" line. Each container heading that carries "<Block>" closes the previous container's
// total and starts a new one. A "<Block tail>" line is printed with its subregion size and opt
// key, and added to the total, unless it is the container's own tail or the fully reserved tail of
// an empty-content block.
void MapFileReader::WriteBlockTails(const std::string& text) {
    int lineNumber = 1;
    int blockLineNumber = 0;
    uint32_t blockSize = 0;
    uint32_t containerTotal = 0;
    bool firstContainer = true;
    std::string currentContainer;
    MapLineReader lines(text, 0);
    std::string line;
    while (lines.Next(line)) {
        if (lines.Remaining() < kReportStopRemaining) {
            break;
        }
        std::string emptyName;
        if (EmptyContentName(line, emptyName) &&
            emptyContentNames_.size() < kMaxEmptyContentNames) {
            emptyContentNames_.push_back(std::move(emptyName));
        }
        std::string word;
        // A blank line still advances lineNumber, which keeps the next-line test between a block
        // line and its tail exact.
        if (!FieldScanner(line).Word(word, kMaxWord)) {
            ++lineNumber;
            continue;
        }
        if (state_.IsContainerName(word)) {
            currentContainer = word;
            if (Contains(line, "<Block>")) {
                // The first container gets no total before it. Each later one first closes the
                // previous container's total, and the last total is written after the loop.
                if (!firstContainer) {
                    WriteContainerTotal(containerTotal);
                }
                firstContainer = false;
                containerTotal = 0;
                state_.Write(Destination::DiagnosticsWhenOn, word + "\n");
            }
        }
        // A container heading with "<Block>" passes this test too, so its size is read here as
        // well. If the size cannot be read, blockSize keeps its old value, but blockLineNumber
        // still moves to this line.
        if (Contains(line, "<Block>")) {
            FieldScanner scanner(line);
            std::string name;
            std::string second;
            uint32_t size = 0;
            if (scanner.Word(name, kMaxWord) && scanner.Word(second, kMaxWord) &&
                scanner.Hex(size)) {
                blockSize = size;
            }
            blockLineNumber = lineNumber;
        }
        if (Contains(line, "<Block tail>")) {
            FieldScanner scanner(line);
            std::string name;
            std::string kind;
            uint32_t address = 0;
            uint32_t tail = 0;
            if (scanner.Word(name, kMaxWord) && scanner.Word(kind, kMaxWord) &&
                scanner.Hex(address)) {
                scanner.Hex(tail);
            }
            // A tail on the line right after its block line, equal to the whole block size, for a
            // block defined with an empty list, is reserved space rather than waste and is not
            // listed.
            const bool reservedAllTail =
                lineNumber == blockLineNumber + 1 && tail == blockSize && IsEmptyContentBlock(name);
            if (!reservedAllTail && name != currentContainer) {
                // The heading is printed while the container's total is still zero, so a container
                // whose first tails are 0 gets it more than once.
                if (containerTotal == 0) {
                    state_.Write(Destination::DiagnosticsWhenOn,
                                 "                                        addr           tail  "
                                 "       subreg      opt\n"
                                 "                                        ----           ----  "
                                 "       ------      ---\n");
                }
                containerTotal += tail;
                uint32_t region = 0;
                uint32_t subregion = 0;
                uint32_t content = 0;
                // Region size comes from the block table row of the same name. Content is the used
                // part: region times the multiplier in eighths, minus the tail, worked out in 64
                // bits. For example, region 0x1000, multiplier 6 and tail 0x300 give 0xC00 - 0x300
                // = 0x900, with subregion 0x200. A name missing from the table leaves all three at
                // 0.
                if (const blockStruct* row = state_.blocks.Find(name)) {
                    region = row->value[0];
                    subregion = region / 8;
                    content = static_cast<uint32_t>(static_cast<uint64_t>(region) *
                                                    static_cast<uint64_t>(row->multiplier) / 8u) -
                              tail;
                }
                // Keys follow the printed Optimization Key. With region 0x1000, tail 0x300 and
                // content 0x900: the tail is neither the whole region nor below 0x200, the content
                // exceeds 0x800, and the region is above 128, so the key is 'S'.
                char key = ' ';
                if (tail == region) {
                    key = '-';
                } else if (tail < subregion) {
                    key = ' ';
                } else if (content <= region / 2) {
                    key = 'R';
                } else if (region > 128) {
                    key = 'S';
                }
                // Regions of 128 or less are printed without the subreg column.
                if (region <= 128) {
                    state_.Write(
                        Destination::DiagnosticsWhenOn,
                        StrFormat(
                            "     %-18.18s %-9.9s    %#8.8x  %#10x                      %c \n",
                            name.c_str(), kind.c_str(), address, tail, key));
                } else {
                    state_.Write(
                        Destination::DiagnosticsWhenOn,
                        StrFormat("     %-18.18s %-9.9s    %#8.8x  %#10x     %#10x       "
                                  "%c \n",
                                  name.c_str(), kind.c_str(), address, tail, subregion, key));
                }
            }
        }
        ++lineNumber;
    }
    WriteContainerTotal(containerTotal);
}

// Reading starts at the first " <Block>" text rather than at a line start, and that first block
// line is never compared. Each later "<Block>" line is checked against the non-block line just
// before it. Hex address and size are read from column kColumn of both lines, and a gap of at
// least 16 is printed unless the block's first word names an entry of state_.allBlocks.
void MapFileReader::WriteInternalGaps(const std::string& text) {
    const size_t first = text.find(" <Block>");
    if (first == std::string::npos) {
        state_.Write(Destination::DiagnosticsWhenOn,
                     "\nInternal Gaps section skipped, <Block> not found\n\n");
        return;
    }
    state_.Write(Destination::DiagnosticsWhenOn, Dashes() + "\n\nInternal Gaps\n\n");
    std::string previous;
    int lineNumber = 1;
    int lastBlockLineNumber = 0;
    uint32_t previousAddress = 0;
    uint32_t previousSize = 0;
    uint32_t address = 0;
    uint32_t size = 0;
    constexpr size_t kColumn = 34;  // where the address column starts
    MapLineReader lines(text, first);
    std::string line;
    while (lines.Next(line)) {
        if (lines.Remaining() < kReportStopRemaining) {
            break;
        }
        if (!Contains(line, "<Block>")) {
            previous = line;
            ++lineNumber;
            continue;
        }
        // Adjacent block lines have no line between them to measure. Clearing previous makes the
        // length test below skip the pair.
        if (lineNumber == lastBlockLineNumber + 1) {
            previous.clear();  // two block lines in a row are not compared
        } else if (Contains(line, "cp_heap")) {
            address = 1;
        }
        // Only previous lines longer than 60 characters are parsed. Any value not read keeps what
        // the last parsed pair left, since all four numbers live outside the loop.
        if (previous.size() > 60) {
            FieldScanner before(std::string_view(previous).substr(kColumn));
            if (before.Hex(previousAddress)) {
                before.Hex(previousSize);
            }
            if (line.size() > kColumn) {
                FieldScanner here(std::string_view(line).substr(kColumn));
                if (here.Hex(address)) {
                    here.Hex(size);
                }
            }
            std::string word;
            FieldScanner(line).Word(word, kMaxMapLine);
            // The gap is this address minus the previous line's end, computed modulo 2^32 and read
            // as signed, so an overlap comes out negative and is not printed. For example,
            // previous 0x20000000 with size 0x100 and address 0x20000120 give a gap of 0x20.
            const int32_t gap = static_cast<int32_t>(address - previousSize - previousAddress);
            if (gap >= 16 && !IsListedBlock(word)) {
                state_.Write(
                    Destination::DiagnosticsWhenOn,
                    previous + "\n" + line +
                        StrFormat("\n        gap   %#10x \n\n", static_cast<uint32_t>(gap)));
            }
        }
        // Line numbers count from the first block line and serve only to tell adjacent block lines
        // apart.
        lastBlockLineNumber = lineNumber;
        ++lineNumber;
    }
}

}  // namespace regionfit
