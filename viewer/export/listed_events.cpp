/*
 * Takes export fields from each line's listed text at fixed column offsets instead of decoding the
 * records again. Every offset counts from the end of the time, which is the first space in the
 * line. Names and service details come from the handle names and from the service table chosen for
 * the capture's kernel version.
 */
#include "viewer/export/listed_events.h"

namespace kvo {

namespace {

// Columns of a listed line after the time: "  %-18.18s   ".
constexpr std::size_t kSubjectColumns = 2 + 18 + 3;
constexpr std::size_t kKindColumn = 7;  // "Task   ", "Err    ", "SSR    ", "Invk   "
// "SSR    " + "%-22.22s" + " return="
constexpr std::size_t kResultAt = kKindColumn + 22 + 8;
// "User   " + "%-14.14s" + "         "
constexpr std::size_t kPrintAt = kKindColumn + 14 + 9;
// The values start right after the padded user name, and each one is counted by its "=0x".
constexpr std::size_t kUserValuesAt = kKindColumn + 14;

// An offset past the end gives empty text, where string_view::substr would throw.
std::string_view From(std::string_view text, std::size_t at) {
    return at < text.size() ? text.substr(at) : std::string_view();
}

}  // namespace

ListedEvents::ListedEvents(const EventTrace& trace, EventText& text, const HandleNames& names)
    : trace_(trace),
      text_(text),
      names_(names),
      services_(ServiceTable::ForKernel(trace.kernelVersion())) {}

std::string ListedEvents::Subject(const EventRecord& r) const {
    if (r.type == kEventLsrSsrEntry || r.type == kEventLsrSsrExit)
        return text_.CurrentLsrName();
    return Name(r.handle);
}

// Each id is looked up in the service table only once; later calls return the cached match.
const ServiceMatch& ListedEvents::Service(uint16_t id) {
    const auto it = serviceCache_.find(id);
    if (it != serviceCache_.end())
        return it->second;
    return serviceCache_.emplace(id, services_.LookupService(id)).first->second;
}

int ListedEvents::ParameterCount(const ServiceMatch& service) const {
    return services_.ParameterCount(service.row);
}

std::string ListedEvents::Parameter(const EventRecord& r,
                                    const ServiceMatch& service,
                                    int n) const {
    const uint32_t values[kServiceParameters] = {r.p1, r.p2, r.p3, r.p4, r.p5, r.p6};
    // n counts from 1; any n outside 1..kServiceParameters gives empty text.
    if (n < 1 || n > kServiceParameters)
        return {};
    return FormatValue(values[n - 1], services_.ParameterKind(service.row, n), names_);
}

// The tail starts kSubjectColumns (23) characters after the first space, past the subject column;
// text with no space gives an empty tail.
std::string_view ListedEvents::Tail(const EventLine& line) {
    const std::string_view text = line.text;
    const std::size_t timeEnd = text.find(' ');
    if (timeEnd == std::string_view::npos)
        return {};
    return From(text, timeEnd + kSubjectColumns);
}

std::string_view ListedEvents::SwitchHow(const EventLine& line) {
    return From(Tail(line), kKindColumn);
}

std::string_view ListedEvents::Result(const EventLine& line) {
    return From(Tail(line), kResultAt);
}

std::string_view ListedEvents::ErrorName(const EventLine& line) {
    return From(Tail(line), kKindColumn);
}

std::string_view ListedEvents::PrintText(const EventLine& line) {
    return From(Tail(line), kPrintAt);
}

int ListedEvents::UserValueCount(const EventLine& line) {
    const std::string_view values = From(Tail(line), kUserValuesAt);
    int count = 0;
    // The search resumes 3 characters after each match, so "a=0x1 b=0x2" counts 2.
    for (std::size_t at = values.find("=0x"); at != std::string_view::npos;
         at = values.find("=0x", at + 3))
        ++count;
    return count;
}

}  // namespace kvo
