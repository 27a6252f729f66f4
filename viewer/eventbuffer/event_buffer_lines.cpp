/*
 * Lists event records through the kind switches without formatting them up front. Refill builds
 * the row-to-record index, and Line, Time and RecordOf read through it, formatting a record only
 * when its row is asked for. The listing writers walk the source again with the switches and never
 * touch the rows. An empty capture lists two marker rows in place of records.
 */
#include "viewer/eventbuffer/event_buffer_lines.h"

namespace kvo {

namespace {
FormattedEventLine EmptyCaptureLine(bool blank) {
    FormattedEventLine line;
    line.text = blank ? kNoEventsLine1 : kNoEventsLine2;
    // Both empty-capture lines get text class 6, whatever the switches list.
    line.textClass = 6;
    return line;
}
}  // namespace

int32_t EventBufferLines::Refill(const EventKindSwitches& switches, double scrollTime) {
    rows_.clear();
    everyRecord_ = 0;
    const int32_t count = source_.RecordCount();
    if (count <= 0) {
        // Count() is then 2, and RecordOf gives -1 for both rows.
        rows_ = {kBlankRow, kNoEventsRow};
        return kNoScrollRow;
    }
    // While every record is listed, row and record are the same and need no
    // index; the first record left out starts the index with those before it.
    bool identity = true;
    int32_t listed = 0;
    int32_t scrollLine = kNoScrollRow;
    for (int32_t i = 0; i < count; ++i) {
        if (!switches.Lists(source_.TextClassOf(i))) {
            if (identity) {
                identity = false;
                // Reserving the whole record count avoids regrowth; the size is trimmed at the end
                // if most records were left out.
                rows_.reserve(static_cast<std::size_t>(count));
                // For example, with 5 records where record 2 fails the switches, rows 0 and 1 are
                // copied here and records 3 and 4 follow, giving {0,1,3,4}.
                for (int32_t j = 0; j < i; ++j)
                    rows_.push_back(j);
            }
            continue;
        }
        // scrollLine counts listed lines, not records, so it is a row index.
        if (scrollLine == kNoScrollRow && source_.TimeOf(i) > scrollTime)
            scrollLine = listed;
        ++listed;
        if (!identity)
            rows_.push_back(i);
    }
    if (identity) {
        everyRecord_ = count;
        // Swapping with an empty vector gives back the capacity, which clear() alone keeps.
        std::vector<int32_t>().swap(rows_);
    } else if (rows_.size() < rows_.capacity() / 2) {
        // Only a list that lost most of its rows to the switches is worth a copy.
        rows_.shrink_to_fit();
    }
    return scrollLine;
}

int32_t EventBufferLines::Count() const {
    // If records exist but none passes the switches, rows_ is empty, so the count is 0.
    return everyRecord_ != 0 ? everyRecord_ : static_cast<int32_t>(rows_.size());
}

int32_t EventBufferLines::RowEntry(int32_t row) const {
    // Callers must keep the row within 0..Count()-1; Line and RecordOf check this first.
    return everyRecord_ != 0 ? row : rows_[static_cast<std::size_t>(row)];
}

FormattedEventLine EventBufferLines::Line(int32_t row, bool colour) const {
    if (row < 0 || row >= Count())
        return {};
    const int32_t record = RowEntry(row);
    FormattedEventLine line = record == kBlankRow      ? EmptyCaptureLine(true)
                              : record == kNoEventsRow ? EmptyCaptureLine(false)
                                                       : source_.Format(record);
    // Long lines are drawn black even when colour is on.
    if (!colour || line.text.size() >= kColourLineLimit)
        line.colour = colors::kBlack;
    return line;
}

double EventBufferLines::Time(int32_t row) const {
    const int32_t record = RecordOf(row);
    return record < 0 ? 0.0 : source_.TimeOf(record);
}

int32_t EventBufferLines::RecordOf(int32_t row) const {
    if (row < 0 || row >= Count())
        return -1;
    const int32_t record = RowEntry(row);
    return record < 0 ? -1 : record;
}

bool EventBufferLines::WriteListing(const EventLineSource& source,
                                    const EventKindSwitches& switches,
                                    const ListingSink& sink) {
    // A source that has its own walk answers with a value, and that value is the result; otherwise
    // the generic walk runs.
    if (const auto written = source.WriteListing(switches, sink))
        return *written;
    return WriteGenericListing(source, switches, sink);
}

bool EventBufferLines::WriteGenericListing(const EventLineSource& source,
                                           const EventKindSwitches& switches,
                                           const ListingSink& sink) {
    ListingChunker chunker(sink);
    const int32_t count = source.RecordCount();
    if (count <= 0) {
        chunker.AddLine(kNoEventsLine1);
        chunker.AddLine(kNoEventsLine2);
        return chunker.Finish();
    }
    for (int32_t i = 0; i < count; ++i) {
        // A false from AddLine stops the walk at once, and Finish is skipped.
        if (switches.Lists(source.TextClassOf(i)) && !chunker.AddLine(source.Format(i).text))
            return false;
    }
    return chunker.Finish();
}

std::string EventBufferLines::ListingText(const EventLineSource& source,
                                          const EventKindSwitches& switches) {
    std::string text;
    // The sink never stops the walk, so the returned flag is ignored.
    WriteListing(source, switches, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

}  // namespace kvo
