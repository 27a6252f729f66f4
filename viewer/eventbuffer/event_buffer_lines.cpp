#include "viewer/eventbuffer/event_buffer_lines.h"

namespace kvo {

namespace {
FormattedEventLine EmptyCaptureLine(bool blank) {
    FormattedEventLine line;
    line.text = blank ? kNoEventsLine1 : kNoEventsLine2;
    line.textClass = 6;
    return line;
}
}  // namespace

int32_t EventBufferLines::Refill(const EventKindSwitches& switches, double scrollTime) {
    rows_.clear();
    const int32_t count = source_.RecordCount();
    if (count <= 0) {
        rows_ = {kBlankRow, kNoEventsRow};
        return kNoScrollRow;
    }
    int32_t scrollLine = kNoScrollRow;
    for (int32_t i = 0; i < count; ++i) {
        if (!switches.Lists(source_.TextClassOf(i)))
            continue;
        if (scrollLine == kNoScrollRow && source_.TimeOf(i) > scrollTime)
            scrollLine = static_cast<int32_t>(rows_.size());
        rows_.push_back(i);
    }
    rows_.shrink_to_fit();
    return scrollLine;
}

FormattedEventLine EventBufferLines::Line(int32_t row, bool colour) const {
    if (row < 0 || row >= Count())
        return {};
    const int32_t record = rows_[static_cast<std::size_t>(row)];
    FormattedEventLine line = record == kBlankRow      ? EmptyCaptureLine(true)
                              : record == kNoEventsRow ? EmptyCaptureLine(false)
                                                       : source_.Format(record);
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
    const int32_t record = rows_[static_cast<std::size_t>(row)];
    return record < 0 ? -1 : record;
}

bool EventBufferLines::WriteListing(const EventLineSource& source,
                                    const EventKindSwitches& switches,
                                    const ListingSink& sink) {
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
        if (switches.Lists(source.TextClassOf(i)) && !chunker.AddLine(source.Format(i).text))
            return false;
    }
    return chunker.Finish();
}

std::string EventBufferLines::ListingText(const EventLineSource& source,
                                          const EventKindSwitches& switches) {
    std::string text;
    WriteListing(source, switches, [&text](std::string_view piece) {
        text += piece;
        return true;
    });
    return text;
}

}  // namespace kvo
