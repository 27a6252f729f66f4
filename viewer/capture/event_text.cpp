/*
 * Turns decoded records into the text the viewer shows: a one-line listing text with a text class
 * and colour for each record, a multi-line detail for a selected event, and labels for the line
 * model. Names come from the handle table and error names from the optional error table. Service
 * names and parameter kinds come from the kernel's service table, with each lookup cached by
 * service id. Formatting keeps state: LSR enter and exit lines set the current-LSR name that later
 * LSR service lines print, so callers reset it before each walk in record order. User print text
 * is read from the trace's print ring and checked against a word kept in the record.
 */
#include "viewer/capture/event_text.h"

#include <algorithm>

#include "viewer/capture/event_record.h"
#include "viewer/capture/event_trace.h"
#include "viewer/capture/line_model.h"
#include "viewer/kernel/handle_table.h"
#include "viewer/kernel/kernel_errors.h"
#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/byte_order.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

// Bits of a task switch's p1: the listing tests only started and resumed, while the detail for
// another task's line tests preempted, suspended and stopped, in that order.
constexpr uint32_t kSwitchStarted = 0x08;
constexpr uint32_t kSwitchResumed = 0x10;
constexpr uint32_t kSwitchPreempted = 0x20;
constexpr uint32_t kSwitchSuspended = 0x40;
constexpr uint32_t kSwitchStopped = 0x80;
constexpr uint32_t kReturnSuspended = 0x40;  // a return value that never came
constexpr uint32_t kBigEndianTarget = 0x40;  // bit of the TracelensVersion word
// From this release on, user events carry as many values as their length allows, and ISR and LSR
// details no longer show two user values.
constexpr KernelRelease kUserValuesFromLength = release::k4_1_0;
constexpr std::size_t kDetailNameMax = 24;
// A return detail line at least this long is split at its first space.
constexpr std::size_t kDetailReturnCut = 28;
constexpr std::size_t kPrintChunk = 26;

constexpr const char* kEndOfData = "            end of data";
constexpr const char* kNoRing = "Can't read print ring";
constexpr const char* kLostEntry =
    "Entry has been lost. To increase the print buffer size see TL_PRINT_RING_SIZE in tracelens";
constexpr const char* kIndent = "        ";

bool IsIsr(uint16_t kind) {
    return kind == kEventIsrEnter || kind == kEventIsrExit;
}
bool IsEnter(uint16_t kind) {
    return kind == kEventLsrEnter || kind == kEventIsrEnter;
}

const char* ServiceColumn(uint16_t kind) {
    return kind == kEventPortalEntry || kind == kEventPortalExit ? "Portal" : "SSR   ";
}

std::string Cut(std::string text, std::size_t max) {
    if (text.size() > max)
        text.resize(max);
    return text;
}

}  // namespace

Color TextClassColour(int textClass) {
    switch (textClass) {
        case kTextTask:
            return {0, 0, 255};
        case kTextLsr:
        case kTextInvoke:
            return {0, 180, 0};
        case kTextIsr:
        case kTextError:
            return {255, 0, 0};
        case kTextService:
            return {0, 0, 128};
        case kTextInvalid:
            return {180, 180, 180};
        case kTextPortal:
            return {255, 0, 255};
        default:
            return {0, 0, 0};
    }
}

const char* LineLabelHeader() {
    return " Name                 Handle";
}

EventText::EventText(const EventTrace& trace,
                     HandleTable& handles,
                     const kvoErrorsBaseClass* errors)
    : trace_(trace),
      handles_(handles),
      errors_(errors),
      services_(ServiceTable::ForKernel(trace.kernelVersion())) {}

void EventText::ResetCurrentLsr() {
    // A single space, so LSR service lines seen before any LSR enter print a blank subject.
    currentLsr_.assign(1, ' ');
}

std::string EventText::DisplayName(uint32_t handle) const {
    return Cut(handles_.DisplayName(handle), kNameMax);
}

std::string EventText::ErrorName(uint32_t error) const {
    if (errors_ == nullptr)
        return StrFormat("Error 0x%x", error);
    return errors_->ErrorName(error);
}

std::string EventText::ErrorSourceName(uint32_t source) const {
    if (const char* name = ErrorSourceConstantName(source))
        return name;
    return handles_.HandleNameDecorated(source);
}

const ServiceMatch& EventText::Service(uint16_t id) {
    const auto it = serviceCache_.find(id);
    if (it != serviceCache_.end())
        return it->second;
    // Each id is looked up in the service table once; later calls return the cached match.
    return serviceCache_.emplace(id, services_.LookupService(id)).first->second;
}

int EventText::UserValueCount(const EventRecord& r) const {
    if (KernelRelease{trace_.kernelVersion()} < kUserValuesFromLength)
        return 2;
    // Example: a user event of length 7 has 3 values; lengths under 4 give 0 rather than a
    // negative count.
    const int64_t count = int64_t{r.length} - 4;
    return static_cast<int>(std::max<int64_t>(count, 0));
}

std::string EventText::ReturnValue(const EventRecord& r, int row) const {
    if (r.p1 == kReturnSuspended)
        return "unknown-suspended";
    return FormatValue(r.p1, services_.ReturnKind(row), handles_);
}

std::string EventText::CallLine(const EventRecord& r, const std::string& subject) {
    const ServiceMatch& service = Service(r.ssrId);
    // %-18.18s both pads and cuts the subject to 18 characters, so longer names never shift the
    // service column.
    std::string text = StrFormat("%.7f  %-18.18s   %-6.6s %-22.22s", r.time, subject.c_str(),
                                 ServiceColumn(r.type), service.name.c_str());
    const uint32_t values[kServiceParameters] = {r.p1, r.p2, r.p3, r.p4, r.p5, r.p6};
    // Only as many parameters as the service table lists for this service are printed, each
    // formatted by its kind; the first is preceded by one space and later ones by two.
    const int n = services_.ParameterCount(service.row);
    for (int i = 0; i < n; ++i) {
        const std::string value =
            FormatValue(values[i], services_.ParameterKind(service.row, i + 1), handles_);
        text += i == 0 ? StrFormat(" p1=%s", value.c_str())
                       : StrFormat("  p%d=%s", i + 1, value.c_str());
    }
    return text;
}

std::string EventText::ReturnLine(const EventRecord& r, const std::string& subject) {
    const ServiceMatch& service = Service(r.ssrId);
    const std::string head = StrFormat("%.7f  %-18.18s   %-6.6s %-22.22s", r.time, subject.c_str(),
                                       ServiceColumn(r.type), service.name.c_str());
    if (r.p1 == kReturnSuspended)
        return head + " return=unknown (suspended)";
    const uint8_t kind = services_.ReturnKind(service.row);
    // A return kind of 0 prints VOID without looking at p1.
    if (kind == 0)
        return head + " return=VOID";
    return head + " return=" + FormatValue(r.p1, kind, handles_);
}

bool EventText::FormatEventLine(int32_t index, EventLine& out) {
    // An index outside the stored records gives an "Invalid Line" of class kTextInvalid, which no
    // switch lists, and returns false.
    if (index < 0 || static_cast<std::size_t>(index) >= trace_.records().size()) {
        out.text = "Invalid Line";
        out.textClass = kTextInvalid;
        out.colour = kInvalidLineColour;
        out.time = 0.0;
        return false;
    }
    FormatRecordLine(trace_.records()[static_cast<std::size_t>(index)], out);
    return true;
}

void EventText::FormatRecordLine(const EventRecord& r, EventLine& out) {
    const double t = r.time;
    out.time = t;
    switch (r.type) {
        case kEventTaskSwitch: {
            // Started wins over resumed when both bits are set; a p1 with neither bit prints
            // <missing>.
            const char* how = (r.p1 & kSwitchStarted)   ? "<started>"
                              : (r.p1 & kSwitchResumed) ? "<resume>"
                                                        : "<missing>";
            out.text =
                StrFormat("%.7f  %-18.18s   Task   %s", t, DisplayName(r.handle).c_str(), how);
            out.textClass = kTextTask;
            break;
        }
        case kEventTaskAutostop:
            out.text =
                StrFormat("%.7f  %-18.18s   Task   autostop", t, DisplayName(r.handle).c_str());
            out.textClass = kTextTask;
            break;
        case kEventSsrEntry:
        case kEventPortalEntry:
            out.text = CallLine(r, DisplayName(r.handle));
            out.textClass = r.type == kEventPortalEntry ? kTextPortal : kTextService;
            break;
        case kEventLsrSsrEntry:
            // These kinds print the current-LSR name as their subject instead of a handle name.
            out.text = CallLine(r, currentLsr_);
            out.textClass = kTextService;
            break;
        case kEventSsrExit:
        case kEventPortalExit:
            out.text = ReturnLine(r, DisplayName(r.handle));
            out.textClass = r.type == kEventPortalExit ? kTextPortal : kTextService;
            break;
        case kEventLsrSsrExit:
            out.text = ReturnLine(r, currentLsr_);
            out.textClass = kTextService;
            break;
        case kEventLsrEnter:
        case kEventLsrExit:
        case kEventIsrEnter:
        case kEventIsrExit: {
            const std::string name = DisplayName(r.p1);
            out.text = StrFormat("%.7f  %-18.18s   %-4.4s   %-14.14s", t, name.c_str(),
                                 IsIsr(r.type) ? "ISR" : "LSR", IsEnter(r.type) ? "enter" : "exit");
            out.textClass = IsIsr(r.type) ? kTextIsr : kTextLsr;
            // Only LSR lines move the current-LSR name: an exit sets "Unnamed LSR" until the next
            // enter, and ISR lines leave it alone.
            if (r.type == kEventLsrEnter)
                currentLsr_ = name;
            else if (r.type == kEventLsrExit)
                currentLsr_ = "Unnamed LSR";
            break;
        }
        case kEventLsrInvoke:
            out.text = StrFormat("%.7f  %-18.18s   Invk   %-22.22s p1=0x%8.8x ", t,
                                 DisplayName(r.p1).c_str(), DisplayName(r.p2).c_str(), r.p3);
            out.textClass = kTextInvoke;
            break;
        case kEventError:
        case kEventErrorWithOffset:
            out.text = StrFormat("%.7f  %-18.18s   Err    %s", t, ErrorSourceName(r.handle).c_str(),
                                 ErrorName(r.p1).c_str());
            out.textClass = kTextError;
            break;
        case kEventUserEvent: {
            out.text = StrFormat("%.7f  %-18.18s   %-4.4s   %-14.14s", t, DisplayName(r.p1).c_str(),
                                 "User", "user event");
            const uint32_t values[kMaxUserValues] = {r.p2, r.p3, r.p4, r.p5, r.p6, r.p7};
            // The count is capped at kMaxUserValues, so a record whose length claims more values
            // prints only the stored ones.
            const int count = std::min(UserValueCount(r), kMaxUserValues);
            for (int i = 0; i < count; ++i) {
                out.text += i == 0 ? StrFormat("    u1=0x%8.8x", values[0])
                                   : StrFormat(" u%d=0x%8.8x", i + 1, values[i]);
            }
            out.textClass = kTextUser;
            break;
        }
        case kEventUserPrint:
            out.text =
                StrFormat("%.7f  %-18.18s   %-4.4s   %-14.14s         %s", t,
                          DisplayName(r.handle).c_str(), "User", "print", PrintText(r).c_str());
            out.textClass = kTextUser;
            break;
        case kEventEmpty:
            out.text = kEndOfData;
            out.textClass = kTextInvalid;
            break;
        default:  // 2 and any kind above 18
            out.text = StrFormat("Invalid record of type %4.4x  ", r.type);
            out.textClass = kTextInvalid;
            break;
    }
    // The colour is set from the class after every case, so it always matches textClass.
    out.colour = TextClassColour(out.textClass);
}

void EventText::CallDetail(const EventRecord& r, EventDetail& out) {
    const ServiceMatch& service = Service(r.ssrId);
    // The name is cut to 24 characters and then at its first ')'. A service with no parameters
    // gets "void);" appended; any other gets one indented line per parameter, with the last closed
    // by ");".
    std::string name = Cut(service.name, kDetailNameMax);
    const std::size_t close = name.find(')');
    if (close != std::string::npos)
        name.resize(close);
    const int n = services_.ParameterCount(service.row);
    out[2] = n == 0 ? name + "void);" : name;
    const uint32_t values[kServiceParameters] = {r.p1, r.p2, r.p3, r.p4, r.p5, r.p6};
    // Every one of the kServiceParameters lines after out[2] gets the indent, and only the first n
    // also get a value.
    for (int i = 0; i < kServiceParameters; ++i) {
        std::string& line = out[3 + static_cast<std::size_t>(i)];
        line = kIndent;
        if (i < n) {
            line += FormatValue(values[i], services_.ParameterKind(service.row, i + 1), handles_);
            line += i + 1 == n ? ");" : ",";
        }
    }
}

void EventText::ReturnDetail(const EventRecord& r, EventDetail& out) {
    const ServiceMatch& service = Service(r.ssrId);
    std::string line =
        StrFormat("%s return %s;", service.name.c_str(), ReturnValue(r, service.row).c_str());
    const std::size_t space = line.find(' ');
    // Long lines are split at their first space: out[2] keeps the text before it and out[3] gets
    // the rest after three spaces. Shorter lines stay whole in out[2].
    if (line.size() >= kDetailReturnCut && space != std::string::npos) {
        out[3] = "   " + line.substr(space + 1);
        line.resize(space);
    }
    out[2] = line;
}

bool EventText::FormatEventDetail(int32_t index, const EVENT_LIST_TYPE* picked, EventDetail& out) {
    // Every line is cleared first, so a failed or short detail never shows leftovers from the
    // previous one.
    for (std::string& line : out)
        line.clear();
    if (picked == nullptr || index < 0 ||
        static_cast<std::size_t>(index) >= trace_.records().size())
        return false;
    const EventRecord& r = trace_.records()[static_cast<std::size_t>(index)];
    out[0] = StrFormat("Time    %.7f", r.time);
    out[1] = StrFormat("Name    %-18.18s", DisplayName(picked->handle).c_str());
    switch (r.type) {
        case kEventTaskSwitch:
            // When the picked line's handle is the record's handle, the started bit chooses
            // between started and resume. For any other line, the preempted, suspended and stopped
            // bits are tried in that order, with a bare "Type    Task " when none is set.
            if (picked->handle == r.handle) {
                out[2] =
                    (r.p1 & kSwitchStarted) ? "Type    Task <started>" : "Type    Task <resume>";
            } else {
                out[2] = (r.p1 & kSwitchPreempted)   ? "Type    Task <preempted>"
                         : (r.p1 & kSwitchSuspended) ? "Type    Task <suspended>"
                         : (r.p1 & kSwitchStopped)   ? "Type    Task <stopped>"
                                                     : "Type    Task ";
            }
            break;
        case kEventTaskAutostop:
            out[2] = "Type    Task autostop";
            break;
        case kEventSsrEntry:
        case kEventLsrSsrEntry:
        case kEventPortalEntry:
            CallDetail(r, out);
            break;
        case kEventSsrExit:
        case kEventLsrSsrExit:
        case kEventPortalExit:
            ReturnDetail(r, out);
            break;
        case kEventLsrEnter:
        case kEventLsrExit:
        case kEventIsrEnter:
        case kEventIsrExit:
            out[2] = StrFormat("Type    %-4.4s %-16.16s", IsIsr(r.type) ? "ISR" : "LSR",
                               IsEnter(r.type) ? "enter" : "exit");
            if (KernelRelease{trace_.kernelVersion()} < kUserValuesFromLength) {
                out[3] = StrFormat("User1   0x%8.8x", r.p2);
                out[4] = StrFormat("User2   0x%8.8x", r.p3);
            }
            break;
        case kEventLsrInvoke:
            out[2] = StrFormat("Invoke  %-17.17s", DisplayName(r.p2).c_str());
            out[3] = StrFormat("Param   0x%8.8x", r.p3);
            break;
        case kEventError:
        case kEventErrorWithOffset:
            out[2] = "Type    Error";
            out[3] = ErrorName(r.p1);
            break;
        case kEventUserEvent: {
            // User events replace the name line with the name of p1, not that of the picked line.
            out[1] = StrFormat("Name    %-18.18s", DisplayName(r.p1).c_str());
            out[2] = StrFormat("Type    %-4.4s %-16.16s", "User", "Event");
            const uint32_t values[kMaxUserValues] = {r.p2, r.p3, r.p4, r.p5, r.p6, r.p7};
            const int count = UserValueCount(r);
            // A count over kMaxUserValues shows no values at all, whereas the listing caps the
            // count.
            if (count <= kMaxUserValues) {
                for (int i = 0; i < count; ++i) {
                    out[3 + static_cast<std::size_t>(i)] =
                        StrFormat("User%d   0x%8.8x", i + 1, values[i]);
                }
            }
            break;
        }
        case kEventUserPrint: {
            out[2] = "Type    User Print";
            const std::string text = PrintText(r);
            // The print text is spread over lines of 26 characters; the third line takes
            // everything from character 52 on and is cut with the rest below. Example: a
            // 60-character text gives 26, 26 and 8 characters.
            out[3] = StrFormat("%-26.26s   ", text.c_str());
            if (text.size() > kPrintChunk)
                out[4] = text.substr(kPrintChunk, kPrintChunk);
            if (text.size() > 2 * kPrintChunk)
                out[5] = text.substr(2 * kPrintChunk);
            break;
        }
        case kEventEmpty:
            // End of data and invalid kinds overwrite the time line and clear the name line, so
            // only their first line has text.
            out[0] = kEndOfData;
            out[1].clear();
            break;
        default:
            out[0] = StrFormat("Invalid record of type %4.4x ", r.type);
            out[1].clear();
            break;
    }
    for (std::string& line : out) {
        // Every line, including those built above, is cut to kDetailLineMax.
        if (line.size() > kDetailLineMax)
            line.resize(kDetailLineMax);
    }
    return true;
}

int EventText::FormatLineLabel(int32_t position, std::string& label) const {
    const EVENT_LIST_TYPE* line = LineAt(trace_, position);
    // LineAt gives null for a position without a line, which returns -1; otherwise the line's kind
    // is returned along with the label.
    if (line == nullptr)
        return -1;
    label = StrFormat("%-18.18s   %8.8x", line->name.c_str(), line->handle);
    return line->lineKind;
}

std::optional<uint32_t> EventText::ReadPrintEntry(uint32_t offset,
                                                  std::size_t maxLength,
                                                  std::string& text) const {
    text.clear();
    const std::vector<uint8_t>& ring = trace_.printRing();
    const std::size_t size = trace_.printRingSize();
    // The held ring has R + 8 bytes, so a check word starting anywhere in the
    // ring reads inside it.
    if (!trace_.flags().printRingPresent || size == 0 || offset >= size || ring.size() < size + 4)
        return std::nullopt;
    const uint32_t check = LoadLe32(ring.data() + offset);
    // The text follows the check word and wraps to the ring's start. With size 100 and offset 97
    // the text starts at byte 0; with offset 94 it reads bytes 98 and 99 and then wraps to 0.
    std::size_t at = std::size_t{offset} + 4;
    if (at >= size)
        at = 0;
    // At most maxLength - 1 characters are copied, and a zero byte ends the text earlier.
    for (std::size_t copied = 0; copied + 1 < maxLength; ++copied) {
        const uint8_t c = ring[at];
        if (c == 0)
            break;
        text.push_back(static_cast<char>(c));
        if (++at >= size)
            at = 0;
    }
    return check;
}

std::string EventText::PrintText(const EventRecord& record) const {
    if (!trace_.flags().printRingPresent)
        return kNoRing;
    std::string text;
    // A print record's p2 holds the ring offset of its text, and p3 holds the check word that the
    // ring's word must match.
    std::optional<uint32_t> check = ReadPrintEntry(record.p2, kPrintTextMax, text);
    // An entry outside the ring cannot be read: it counts as overwritten.
    if (!check)
        return kLostEntry;
    uint32_t word = *check;
    if (trace_.tracelensVersion() & kBigEndianTarget)
        word = __builtin_bswap32(word);
    // A mismatch means the entry at p2 no longer belongs to this record, so it is shown as lost.
    if (word != record.p3)
        return kLostEntry;
    return text;
}

}  // namespace kvo
