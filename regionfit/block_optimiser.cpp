/*
 * Reorders the blocks of one fixed-order container so that smaller naturally aligned regions sit
 * in the unused tails of larger ones, and reports the layout before and after. ProcessList drives
 * every step. It lays out the list in source order, sorts it by used size, and lets PlaceBlocks
 * choose positions and keys. It then sorts by key, writes the rewritten statement and lays out the
 * new order. All input and output go through the shared state_.
 */
#include "regionfit/block_optimiser.h"

#include <algorithm>

#include "regionfit/str_format.h"

namespace regionfit {

namespace {

// Longest layout line, and longest extra statement text, that is kept.
constexpr size_t kMaxLayoutLine = 299;
constexpr uint32_t kArmV8Alignment = 32;
// Tails smaller than this count as full.
constexpr uint32_t kSmallestRoom = 4;

std::string Cut(std::string line, size_t length) {
    if (line.size() > length) {
        line.resize(length);
    }
    return line;
}

// The starred form differs only by the trailing marker.
std::string BlockLine(const blockFixedOrderStruct& e, uint32_t start, uint32_t end, bool star) {
    if (!star) {
        return StrFormat("       Block %-13s Size  %6x   %i/8-size %6x   Start %8.8x  End %8.8x \n",
                         e.name.c_str(), e.regionSize, e.multiplier, e.usedSize, start, end);
    }
    return StrFormat("       Block %-13s Size  %6x   %i/8-size %6x   Start %8.8x  End %8.8x  *\n",
                     e.name.c_str(), e.regionSize, e.multiplier, e.usedSize, start, end);
}

std::string EmptyBlockLine(const blockFixedOrderStruct& e) {
    return StrFormat("       Block %-13s Size       - \n", e.name.c_str());
}

// Keys count up from 1 in the order blocks are placed, so a later sort by key gives the placement
// order. The tail is the unused part of the region.
void Place(blockFixedOrderStruct& e, uint32_t start, uint32_t& nextKey, size_t& placed) {
    e.start = start;
    e.end = start + e.regionSize - 1;
    e.tail = e.regionSize - e.usedSize;
    e.key = nextKey++;
    ++placed;
}

}  // namespace

// For example, AlignUp(0xC01, 0x400) is 0x1000 and AlignUp(0xC00, 0x400) stays 0xC00.
uint32_t AlignUp(uint32_t x, uint32_t r) {
    if (r == 0 || x % r == 0) {
        return x;
    }
    return (x / r + 1) * r;
}

// Expects the list sorted by used size, largest first, and only places entries whose key is still
// kKeyNotPlaced. Each round anchors the first unplaced entry. It then nests later entries into the
// anchor's tail, filling the hole in front of each one with still later entries.
void PlaceBlocks(std::vector<blockFixedOrderStruct>& list) {
    const size_t count = list.size();
    uint32_t address = 0;
    uint32_t nextKey = 1;
    size_t placed = 0;
    size_t searchFrom = 0;
    // Every round places at least its anchor, so this ends after count rounds.
    for (size_t round = 0; round <= count; ++round) {
        size_t anchor = searchFrom;
        while (anchor < count && list[anchor].key != kKeyNotPlaced) {
            ++anchor;
        }
        if (anchor >= count) {
            return;
        }
        blockFixedOrderStruct& a = list[anchor];
        Place(a, AlignUp(address, a.regionSize), nextKey, placed);
        uint32_t enclosingEnd = a.end;
        uint32_t room = a.regionSize - a.usedSize;
        // The address follows the used bytes, not the region end, so later blocks can start inside
        // the anchor's tail.
        address = a.start + a.usedSize;
        if (anchor == count - 1 || placed >= count) {
            return;
        }
        if (room < kSmallestRoom) {
            // The tail is too small to share, so the next anchor search starts just after this
            // anchor.
            searchFrom = anchor + 1;
            continue;
        }
        // Nesting can skip entries, so the next round searches again from the start.
        searchFrom = 0;
        for (size_t ci = anchor + 1; ci < count && room >= kSmallestRoom; ++ci) {
            blockFixedOrderStruct& c = list[ci];
            if (c.key != kKeyNotPlaced || c.usedSize > room) {
                continue;
            }
            const uint32_t cs = AlignUp(address, c.regionSize);
            // Example: uart (0x1000, used 0xC00) is placed at 0, so address is 0xC00. dma (0x400)
            // aligns to 0xC00 and ends at 0xFFF, which is inside the enclosing end, so it nests.
            if (cs + c.regionSize - 1 > enclosingEnd) {
                continue;
            }
            // Fill the hole in front of c with blocks that fit there.
            uint32_t limit = cs - 1;
            // The hole is the bytes between the last used byte and c's aligned start. Filler
            // blocks must end before c.
            uint32_t hole = cs - address;
            uint32_t fillAddress = address;
            for (size_t di = ci + 1; di < count && hole >= kSmallestRoom; ++di) {
                blockFixedOrderStruct& d = list[di];
                if (d.key != kKeyNotPlaced || d.usedSize > hole) {
                    continue;
                }
                const uint32_t ds = AlignUp(fillAddress, d.regionSize);
                if (ds + d.regionSize - 1 > limit) {
                    continue;
                }
                Place(d, ds, nextKey, placed);
                const uint32_t usedEnd = ds + d.usedSize - 1;
                if (limit > usedEnd) {
                    hole = limit - usedEnd;
                } else {
                    // The used bytes reach the limit, so only d's own tail is left.
                    limit = d.end;
                    hole = d.tail;
                }
                fillAddress = ds + d.usedSize;
            }
            Place(c, cs, nextKey, placed);
            room = c.tail;
            // c inside the enclosing region leaves the bytes after c as room. If c ends at or past
            // that region's end, c becomes the enclosing region and its tail is the room.
            if (enclosingEnd > c.end) {
                room = enclosingEnd - c.end;
            } else {
                enclosingEnd = c.end;
            }
            address = cs + c.usedSize;
            if (room < kSmallestRoom) {
                break;
            }
        }
        if (placed >= count) {
            return;
        }
    }
}

// Keeps the statement's first line, up to the first CR or LF, then lists the names in the given
// order and closes with the extra text.
std::string RewrittenStatement(std::string_view statementText,
                               const std::vector<blockFixedOrderStruct>& list,
                               std::string_view extraText) {
    std::string firstLine(statementText.substr(0, statementText.find_first_of("\r\n")));
    const size_t order = firstLine.find("Order");
    if (order != std::string::npos) {
        // Lowercases the first "Order" on that line.
        firstLine[order] = 'o';
    }
    std::string text = firstLine + "\n";
    // With names a to g, the first line reads "{block a, block b, block c, block d, " and the next
    // reads " block e, block f, block g". The first line holds four names and later lines three.
    // No separator follows the last name.
    int layout = 0;
    int k = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const char* name = list[i].name.c_str();
        std::string separator = ",";
        switch (layout) {
            case 0:
                text += StrFormat("                        {block %s", name);
                layout = 1;
                break;
            case 1:
                text += StrFormat(" block %s", name);
                break;
            case 2:
                text += StrFormat("                         block %s", name);
                layout = 1;
                break;
            default:
                text += StrFormat(" block %s", name);
                separator = ", \n";
                layout = 2;
                break;
        }
        if (i + 1 < list.size()) {
            text += separator;
        }
        if (++k == 3) {
            layout = 3;
            k = 0;
        }
    }
    // The extra text is cut to kMaxLayoutLine characters before the closing brace.
    text += std::string(extraText.substr(0, kMaxLayoutLine)) + "}; \n";
    return text;
}

// Any other container name starts at 0.
uint32_t BlockOptimiser::Base() const {
    if (state_.containerName == "rom_block") {
        return state_.bases.rom;
    }
    if (state_.containerName == "ram_block") {
        return state_.bases.ram;
    }
    if (state_.containerName == "sram_block") {
        return state_.bases.sram;
    }
    return 0;
}

void BlockOptimiser::ProcessList() {
    std::vector<blockFixedOrderStruct>& list = state_.currentList;
    state_.Write(Destination::DiagnosticsWhenOn,
                 "\n" + std::string(107, '-') + " \n\n*** Unoptimized Fixed Order Region ***");
    if (!state_.statementErrors.empty()) {
        state_.Write(Destination::DiagnosticsWhenOn, "\n");
    }
    state_.Write(Destination::DiagnosticsAlways, state_.statementErrors);
    state_.Write(Destination::DiagnosticsWhenOn, "\n\n" + state_.statementText + "\n");

    // This first pass also gives zero-size entries kKeyEmpty, and PlaceBlocks places only entries
    // that still hold kKeyNotPlaced.
    LayoutArmV7(list);
    if (state_.options.armv8) {
        ListArmV8(list);
    }
    // A stable sort keeps the source order among equal used sizes.
    std::stable_sort(list.begin(), list.end(),
                     [](const blockFixedOrderStruct& a, const blockFixedOrderStruct& b) {
                         return a.usedSize > b.usedSize;
                     });
    PlaceBlocks(list);
    std::stable_sort(list.begin(), list.end(),
                     [](const blockFixedOrderStruct& a, const blockFixedOrderStruct& b) {
                         return a.key < b.key;
                     });
    state_.Write(Destination::DiagnosticsWhenOn, "\n\n*** Optimized Fixed Order Region ***\n");
    const std::string statement =
        RewrittenStatement(state_.statementText, list, state_.listExtraText);
    state_.Write(Destination::Output, "\n");
    state_.Write(Destination::Output, statement);
    state_.Write(Destination::DiagnosticsAlways, statement);
    // The second pass reports the new order, and the errors are cleared for the next statement.
    LayoutArmV7(list);
    state_.statementErrors.clear();
}

// Walks the list in its current order, gives each block a start aligned to its own size, and
// writes one line per block, the gaps and their total. It overwrites start, end and tail.
void BlockOptimiser::LayoutArmV7(std::vector<blockFixedOrderStruct>& list) {
    auto write = [this](std::string line) {
        state_.Write(Destination::DiagnosticsWhenOn, Cut(std::move(line), kMaxLayoutLine));
    };
    const uint32_t base = Base();
    uint32_t cursor = base;
    // One below base, so the first region aligns from base. With a base of 0 this wraps, and
    // lastEnd + 1 is 0 again.
    uint32_t lastEnd = base - 1;
    uint32_t previousTail = 0;
    uint32_t previousUsedEnd = 0;
    uint32_t totalGaps = 0;
    write(
        StrFormat("\nDetails for Region  %s  ARMv7 MPU Alignment\n", state_.containerName.c_str()));
    for (size_t i = 0; i < list.size(); ++i) {
        blockFixedOrderStruct& e = list[i];
        if (e.regionSize == 0) {
            e.key = kKeyEmpty;
            e.start = cursor;
            e.end = cursor;
            e.tail = 0;
            previousUsedEnd = cursor;
            write(EmptyBlockLine(e));
            continue;
        }
        uint32_t s = 0;
        // A block nests at the cursor only if its used size fits the previous tail and its aligned
        // region ends within lastEnd. Otherwise it starts after lastEnd.
        if (e.usedSize > previousTail) {
            s = AlignUp(lastEnd + 1, e.regionSize);
        } else {
            const uint32_t c = AlignUp(cursor, e.regionSize);
            if (c + e.regionSize - 1 <= lastEnd) {
                s = c;  // nests inside the enclosing region
            } else {
                s = AlignUp(lastEnd + 1, e.regionSize);
            }
        }
        e.start = s;
        e.end = s + e.regionSize - 1;
        // A gap is the span from the previous used end up to this start.
        if (i > 0 && previousUsedEnd <= s && s != previousUsedEnd) {
            const uint32_t gap = s - previousUsedEnd;
            write(
                StrFormat("       (gap)               Size  %6x                     Start %8.8x  "
                          "End %8.8x  * \n",
                          gap, previousUsedEnd, s - 1));
            totalGaps += gap;
        }
        previousUsedEnd = s + e.usedSize;
        e.tail = e.regionSize - e.usedSize;
        previousTail = e.tail;
        // When this block sits inside a larger region that ends later, the room after it runs to
        // that region's end.
        if (lastEnd > e.end) {
            previousTail = lastEnd - e.end;
        } else {
            lastEnd = e.end;
        }
        cursor = s + e.usedSize;
        // Multiplier 8 prints the whole region. Any other value prints only the used bytes, marked
        // with a star.
        if (e.multiplier == 8) {
            write(BlockLine(e, e.start, e.end, false));
        } else {
            write(BlockLine(e, e.start, e.start + e.usedSize - 1, true));
        }
    }
    write(StrFormat("       Total Gaps          Size  %6x \n", totalGaps));
    const uint32_t endFree = endFree_.EndFree(state_.containerName);
    // End free space is shown only when it is nonzero.
    if (endFree != 0) {
        write(StrFormat("       End Free            Size  %6x \n", endFree));
    }
}

// Lists the blocks packed back to back from the base, using only their used sizes, with each start
// rounded to 32 bytes. For example, a block with 0x50 used bytes at 0 ends at 0x4F, and the next
// starts at 0x60. The list is not changed.
void BlockOptimiser::ListArmV8(const std::vector<blockFixedOrderStruct>& list) {
    uint32_t cursor = Base();
    state_.Write(Destination::DiagnosticsWhenOn,
                 StrFormat("\nDetails for Region  %s on %i byte ARMv8 MPU alignment\n",
                           state_.containerName.c_str(), static_cast<int>(kArmV8Alignment)));
    for (const blockFixedOrderStruct& e : list) {
        if (e.regionSize == 0) {
            state_.Write(Destination::DiagnosticsWhenOn, EmptyBlockLine(e));
            continue;
        }
        const uint32_t start = AlignUp(cursor, kArmV8Alignment);
        const uint32_t end = start + e.usedSize - 1;
        state_.Write(Destination::DiagnosticsWhenOn,
                     Cut(BlockLine(e, start, end, false), kMaxLayoutLine));
        cursor = end + 1;
    }
}

}  // namespace regionfit
