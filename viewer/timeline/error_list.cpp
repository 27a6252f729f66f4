/*
 * Turns an ErrorBufferInfo into the Event Error Window's rows and draws them. Without a buffer,
 * Rows gives three fixed lines, the last naming the last error. With a buffer, Rows lists the used
 * entries oldest first, beginning where the tick counts fall, after an optional red overflow line
 * and a header. Paint draws what Rows returns and reports the content height for scrolling.
 */
#include "viewer/timeline/error_list.h"

#include <algorithm>

#include "viewer/kernel/handle_names.h"
#include "viewer/kernel/kernel_errors.h"
#include "viewer/platform/str_format.h"

namespace kvo {
namespace {

std::string Cut(const std::string& text, std::size_t n) {
    return text.size() > n ? text.substr(0, n) : text;
}

// Names from the table are cut to 43 characters. A number beyond the table is formatted with
// fallback; for example, 31 with "Error 0x%x" gives "Error 0x1f".
std::string ErrorName(const ErrorBufferInfo& info, uint32_t number, const char* fallback) {
    if (number < info.errorNames.size())
        return Cut(info.errorNames[number], 43);
    return StrFormat(fallback, number);
}

}  // namespace

// Counting stops at the first unused slot: entries numbered 5, 7, 0, 9 give 1 + 2 = 3.
int32_t ErrorList::errorRowCount(const ErrorBufferInfo& info) {
    if (!info.present && info.lastError != 0)
        return 5;
    int32_t n = 1;
    if (!info.present)
        return n;
    for (const ErrorBufferEntry& e : info.entries) {
        if (e.errorNumber == 0)
            break;
        ++n;
    }
    return n;
}

// A constant source name wins over the handle table. An unknown handle becomes a single space, so
// the column is never empty.
std::string ErrorList::HandleText(const ErrorBufferInfo& info, uint32_t handle) {
    if (const char* name = ErrorSourceConstantName(handle))
        return name;
    std::string name = info.handles ? info.handles->DisplayName(handle) : std::string();
    return name.empty() ? std::string(" ") : name;
}

std::vector<ErrorRow> ErrorList::Rows(const ErrorBufferInfo& info) {
    std::vector<ErrorRow> rows;
    // Without a buffer there are two fixed lines, then "No Errors" or the last error, named by the
    // table or shown as hex.
    if (!info.present) {
        rows.push_back({" Error Buffer is not present. Set EB_SIZE in conf.", false});
        rows.push_back({" See Event Timelines display for errors logged in Event Buffer.", false});
        if (info.lastError == 0)
            rows.push_back({" No Errors", false});
        else
            rows.push_back(
                {" Last Error (xerrno): " + ErrorName(info, info.lastError, "0x%x"), false});
        return rows;
    }
    const auto& entries = info.entries;
    const auto count = static_cast<int64_t>(entries.size());
    // An empty list or an unused first slot means no errors were logged.
    if (count == 0 || entries[0].errorNumber == 0) {
        rows.push_back({" No Errors", false});
        return rows;
    }
    // The red overflow line appears only from data file version 121 on, and only when more errors
    // were counted than the buffer holds.
    if (info.dataFileVersion >= 121 && info.errorCounter > info.bufferSize)
        rows.push_back({kOverflowText, true});
    rows.push_back({kHeaderText, false});

    // The oldest entry follows the step where the tick count falls.
    int64_t oldest = 0;
    int64_t walked = 0;
    // Walks to the last used entry and remembers the last index where the tick count drops. For
    // example, etimes 50, 60, 10, 20 give oldest 2 and walked 4, so the listing reads 10, 20, 50,
    // 60.
    for (int64_t i = 0; i < count; ++i) {
        ++walked;
        if (i > 0 && entries[static_cast<std::size_t>(i - 1)].etime >
                         entries[static_cast<std::size_t>(i)].etime)
            oldest = i;
        if (i + 1 < count && entries[static_cast<std::size_t>(i + 1)].errorNumber == 0)
            break;
    }
    // Without a drop, the listing runs from index 0 in stored order and ends at the first unused
    // slot.
    int64_t last = count - 1;
    if (oldest > 0)
        last = walked - 1;

    int64_t i = oldest;
    bool wrapped = false;
    // Lists from oldest to last, then wraps once to index 0. At most count rows are listed, and an
    // unused slot ends the listing.
    for (int64_t listed = 0; listed < count; ++listed) {
        if (i > last) {
            if (wrapped)
                break;
            wrapped = true;
            i = 0;
        }
        if (i >= count)
            break;
        const ErrorBufferEntry& e = entries[static_cast<std::size_t>(i)];
        if (e.errorNumber == 0)
            break;
        // A tick rate of zero shows 0.000 seconds rather than dividing by zero.
        const double seconds =
            info.ticksPerSecond != 0 ? static_cast<double>(e.etime) / info.ticksPerSecond : 0.0;
        // The handle text is cut or padded to 18 characters, which keeps the error column aligned.
        rows.push_back({StrFormat("%8.8u %8.3f  %-18.18s  %s", e.etime, seconds,
                                  HandleText(info, e.handle).c_str(),
                                  ErrorName(info, e.errorNumber, "Error 0x%x").c_str()),
                        false});
        ++i;
    }
    return rows;
}

int32_t ErrorList::Paint(Canvas& canvas, const ErrorBufferInfo& info, Point scroll) {
    canvas.SetOrigin(scroll);
    canvas.SetFont(Font{"Courier", 12, kFontWeightMedium});
    canvas.SetBackgroundMode(BackgroundMode::kTransparent);
    const std::vector<ErrorRow> rows = Rows(info);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto top = static_cast<int32_t>(r) * kRowHeight;
        canvas.SetTextColor(rows[r].red ? Color{255, 0, 0} : colors::kBlack);
        canvas.DrawTextInRect(Rect{2, top, kContentWidth, top + kRowHeight}, rows[r].text,
                              kTextLeft | kTextVCenter);
    }
    // The fixed texts count as no rows.
    const bool listing = info.present && !rows.empty() && rows[0].text != " No Errors";
    const auto r = listing ? static_cast<int32_t>(rows.size()) : 0;
    return (r + 1) * kRowHeight;
}

}  // namespace kvo
