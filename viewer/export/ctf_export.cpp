/*
 * Turns each listed line into one CTF event. CtfFieldValues gathers the line's values in the order
 * its CTF class declares its fields. Encode turns those values into bytes by each field's type.
 * WriteCtfTrace writes and closes the metadata file first, then builds each event's header,
 * context and fields and hands them to a CtfStreamWriter, which cuts the stream into packets.
 */
#include "viewer/export/ctf_export.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "viewer/export/ctf_layout.h"
#include "viewer/export/ctf_stream.h"

namespace kvo {

namespace {

// One field value: a number, a text, or the words of a sequence.
struct CtfValue {
    uint64_t number = 0;
    std::string text;
    std::vector<uint32_t> words;
};

// Nanoseconds on the capture clock, never going back (the clock of a stream
// must not).
uint64_t ClockValue(double seconds, uint64_t previous) {
    // Negative times clamp to 0 first; e.g. 0.0000015 s rounds to 1500 ns, but if the previous
    // event already had 2000 ns the result stays 2000.
    const long long ns = std::llround(std::max(seconds, 0.0) * 1e9);
    return std::max(static_cast<uint64_t>(ns), previous);
}

// Fills the field values of one listed record in the order of its class.
class CtfFieldValues {
  public:
    // Keeps its value slots between records, so the strings and word vectors reuse their capacity
    // instead of allocating again for every line.
    explicit CtfFieldValues(ListedEvents& events) : events_(events) {}

    // Encode pairs values with fields by position, so each case must push exactly the class's
    // fields in order; a kind with no case gives an empty span.
    std::span<const CtfValue> Fill(const EventRecord& r, const EventLine& line) {
        // Only the count is reset; a reused slot keeps stale members, which is harmless because
        // Encode reads just the member matching each field's type.
        used_ = 0;
        switch (r.type) {
            case kEventTaskSwitch:
                Text(events_.Name(r.handle));
                Number(r.handle);
                Text(ListedEvents::SwitchHow(line));
                Number(r.p1);
                break;
            case kEventTaskAutostop:
                Text(events_.Name(r.handle));
                Number(r.handle);
                break;
            case kEventSsrEntry:
            case kEventLsrSsrEntry:
            case kEventPortalEntry: {
                const ServiceMatch& s = events_.Service(r.ssrId);
                const int n = events_.ParameterCount(s);
                Text(events_.Subject(r));
                Number(r.handle);
                Text(s.name);
                Number(r.ssrId);
                Number(static_cast<uint64_t>(n));
                // One text per parameter slot, blank past the service's count n, so the string
                // fields p1..p6 line up whatever n is.
                for (int i = 1; i <= kServiceParameters; ++i)
                    Text(i <= n ? events_.Parameter(r, s, i) : std::string());
                for (const uint32_t v : {r.p1, r.p2, r.p3, r.p4, r.p5, r.p6})
                    Number(v);
                break;
            }
            case kEventSsrExit:
            case kEventLsrSsrExit:
            case kEventPortalExit:
                Text(events_.Subject(r));
                Number(r.handle);
                Text(events_.Service(r.ssrId).name);
                Number(r.ssrId);
                Text(ListedEvents::Result(line));
                Number(r.p1);
                break;
            case kEventLsrEnter:
            case kEventLsrExit:
            case kEventIsrEnter:
            case kEventIsrExit:
                Text(events_.Name(r.p1));
                Number(r.p1);
                Number(r.handle);
                Number(r.p2);
                Number(r.p3);
                break;
            case kEventLsrInvoke:
                Text(events_.Name(r.p1));
                Number(r.p1);
                Text(events_.Name(r.p2));
                Number(r.p2);
                Number(r.p3);
                break;
            case kEventError:
            case kEventErrorWithOffset:
                Text(events_.ErrorSource(r.handle));
                Number(r.handle);
                Text(ListedEvents::ErrorName(line));
                Number(r.p1);
                Number(r.p2);
                Number(r.p3);
                break;
            case kEventUserEvent: {
                const int count = ListedEvents::UserValueCount(line);
                Text(events_.Name(r.p1));
                Number(r.p1);
                Number(r.handle);
                Number(static_cast<uint64_t>(count));
                // The words go straight into the sequence slot; count was just written as
                // value_count, the length the metadata gives the sequence.
                CtfValue& v = Next();
                v.words.clear();
                const uint32_t values[] = {r.p2, r.p3, r.p4, r.p5, r.p6, r.p7};
                v.words.assign(values, values + count);
                break;
            }
            case kEventUserPrint:
                Text(events_.Name(r.handle));
                Number(r.handle);
                Text(ListedEvents::PrintText(line));
                Number(r.p2);
                Number(r.p3);
                break;
            default:
                break;
        }
        // The span points into values_, so it is valid only until the next Fill, which may grow
        // and move the vector.
        return std::span<const CtfValue>(values_.data(), used_);
    }

  private:
    // Grows values_ only when a record needs more slots than any record before it.
    CtfValue& Next() {
        if (used_ == values_.size())
            values_.emplace_back();
        return values_[used_++];
    }
    void Text(std::string_view text) { Next().text.assign(text); }
    void Number(uint64_t number) { Next().number = number; }

    ListedEvents& events_;
    std::vector<CtfValue> values_;
    std::size_t used_ = 0;
};

// Writes as many values as both the class and Fill supply. The field type, not the value, sets the
// width, so numbers are cut to 8, 16 or 32 bits; e.g. 0x12345 in a kHex16 field is written as
// 0x2345.
void Encode(const CtfEventClass& c, std::span<const CtfValue> values, CtfEventBytes& out) {
    const std::size_t n = std::min(c.fields.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) {
        const CtfValue& v = values[i];
        switch (c.fields[i].type) {
            case CtfType::kString:
                out.String(v.text);
                break;
            case CtfType::kU8:
                out.U8(static_cast<uint8_t>(v.number));
                break;
            case CtfType::kU16:
            case CtfType::kHex16:
                out.U16(static_cast<uint16_t>(v.number));
                break;
            case CtfType::kU32:
            case CtfType::kHex32:
                out.U32(static_cast<uint32_t>(v.number));
                break;
            case CtfType::kHex32Sequence:
                for (const uint32_t w : v.words)
                    out.U32(w);
                break;
        }
    }
}

}  // namespace

// The metadata is written and closed before the stream is created, so a metadata error returns
// before stream_0 exists. The packet total is read from the writer only after Finish.
std::optional<OutputError> WriteCtfTrace(const EventTrace& trace,
                                         ListedEvents& events,
                                         const std::string& folder,
                                         const std::string& shownFolder,
                                         CtfTotals& totals) {
    BufferedFile metadata;
    if (auto error = metadata.Create(folder + "/metadata", shownFolder + "/metadata"))
        return error;
    metadata.Write(CtfMetadata(trace.kernelVersion(), trace.currentDataFile()));
    if (auto error = metadata.Close())
        return error;

    BufferedFile stream;
    if (auto error = stream.Create(folder + "/stream_0", shownFolder + "/stream_0"))
        return error;
    CtfStreamWriter writer(stream);
    CtfFieldValues values(events);
    CtfEventBytes bytes;
    uint64_t clock = 0;
    events.ForEach([&](int32_t index, const EventRecord& r, const EventLine& line) {
        const CtfEventClass* c = CtfClassForKind(r.type);
        // Kinds with no class are not exported. Once the stream reports an error, the remaining
        // records are skipped, and the result comes from Close at the end.
        if (c == nullptr || stream.error())
            return;
        clock = ClockValue(line.time, clock);
        bytes.Clear();
        // Header, then context, in the metadata's declared order: a 16-bit class id, the 64-bit
        // clock, the listing index, then the record's stamp.
        bytes.U16(c->id);
        bytes.U64(clock);
        bytes.U32(static_cast<uint32_t>(index));
        bytes.U32(r.stamp);
        Encode(*c, values.Fill(r, line), bytes);
        // The same clock value goes to the writer, which records it as the packet's begin and end
        // timestamps.
        writer.Add(clock, bytes.bytes());
        ++totals.events;
    });
    // Writes the last, partly filled packet; without this, the trailing events would never reach
    // the file.
    writer.Finish();
    totals.packets = writer.packets();
    return stream.Close();
}

}  // namespace kvo
