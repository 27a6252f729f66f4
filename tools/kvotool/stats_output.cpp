/*
 * Renders collected capture statistics as JSON, CSV or text. Each format walks the same parts in
 * the same order: the timeline lines, then the resource usage rows when there are any, then the
 * profile table when the capture has one. The shared helpers quote CSV fields, escape JSON strings
 * and print handles as eight hex digits. Non-finite numbers become "null" in JSON and "nan" in CSV
 * and text.
 */
#include "tools/kvotool/stats_output.h"

#include <cmath>

#include "viewer/capture/line_model.h"
#include "viewer/platform/str_format.h"
#include "viewer/timeline/profile_view.h"

namespace kvo::tool {

namespace {

std::string Hex(uint32_t value) {
    // The value is zero-padded to eight hex digits: 0x1a gives "0x0000001a".
    return StrFormat("0x%08x", value);
}

// Shortest text that reads back as the same double; null when not finite.
std::string JsonNumber(double value) {
    if (!std::isfinite(value))
        return "null";
    // 17 significant digits always read back as the same double, though 0.1 prints as
    // 0.10000000000000001.
    return StrFormat("%.17g", value);
}

std::string JsonStack(const LineStats& line) {
    if (!line.stack)
        return "null";
    return StrFormat("{\"used\": %u, \"size\": %u, \"percent\": %s, \"reliable\": %s}",
                     line.stack->used, line.stack->size, JsonNumber(line.stackPercent).c_str(),
                     line.stack->reliable ? "true" : "false");
}

std::string JsonLine(const LineStats& line) {
    return StrFormat(
        "{\"name\": %s, \"kind\": %s, \"handle\": %s, \"cpu_percent\": %s, \"run_count\": %llu, "
        "\"run_time\": %s, \"stack\": %s}",
        JsonString(line.name).c_str(), JsonString(LineKindName(line.lineKind)).c_str(),
        JsonString(Hex(line.handle)).c_str(),
        line.cpuPercent ? JsonNumber(*line.cpuPercent).c_str() : "null",
        static_cast<unsigned long long>(line.runCount), JsonNumber(line.runTime).c_str(),
        JsonStack(line).c_str());
}

std::string JsonResource(const ResourceStats& row) {
    return StrFormat("{\"group\": %s, \"name\": %s, \"used\": %u, \"total\": %u, \"peak\": %u}",
                     JsonString(row.group).c_str(), JsonString(row.name).c_str(), row.figures.used,
                     row.figures.total, row.figures.peak);
}

std::string JsonProfileLine(const ProfileLineStats& line) {
    std::string frames;
    // The frame shares are joined with ", ", giving for example "1.5, 2".
    for (std::size_t f = 0; f < line.framePercent.size(); ++f)
        frames += (f == 0 ? "" : ", ") + JsonNumber(line.framePercent[f]);
    return StrFormat(
        "{\"name\": %s, \"kind\": %s, \"handle\": %s, \"percent\": %s, \"seconds\": %s, "
        "\"frame_percent\": [%s]}",
        JsonString(line.name).c_str(), JsonString(LineKindName(line.lineKind)).c_str(),
        JsonString(Hex(line.handle)).c_str(), JsonNumber(line.percent).c_str(),
        JsonNumber(line.seconds).c_str(), frames.c_str());
}

// A JSON array of one item per line, each indented.
template <typename Item, typename Format>
std::string JsonArray(const std::vector<Item>& items, Format format, const char* indent) {
    // An empty list stays on one line as "[]".
    if (items.empty())
        return "[]";
    std::string text = "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += indent + format(items[i]);
        text += i + 1 < items.size() ? ",\n" : "\n";
    }
    // The closing bracket sits two spaces left of the items: items at four spaces, "]" at two. The
    // indent must therefore have at least two characters.
    const std::string closing(indent, std::string_view(indent).size() - 2);
    return text + closing + "]";
}

// Fields are joined by commas, each quoted as needed, and the row ends with a newline.
std::string CsvRow(std::initializer_list<std::string> fields) {
    std::string row;
    for (const std::string& field : fields) {
        if (!row.empty())
            row += ',';
        row += CsvField(field);
    }
    return row + "\n";
}

std::string Fixed(double value, int decimals) {
    // A non-finite value prints as "nan", not as an empty field, so that it differs from a missing
    // figure.
    return std::isfinite(value) ? StrFormat("%.*f", decimals, value) : std::string("nan");
}

std::string StackText(const LineStats& line) {
    if (!line.stack)
        return std::string();
    return StrFormat("%u/%u", line.stack->used, line.stack->size);
}

}  // namespace

// Unknown kinds map to "other". kLineIdleTask prints as "task not run".
const char* LineKindName(int32_t lineKind) {
    switch (lineKind) {
        case kLineTask:
            return "task";
        case kLineLsr:
            return "LSR";
        case kLineIsr:
            return "ISR";
        case kLineIdleTask:
            return "task not run";
        case kLineStack:
            return "stack";
        case kLineOverhead:
            return "overhead";
        default:
            return "other";
    }
}

std::string CsvField(std::string_view text) {
    // Only fields holding a comma, quote, CR or LF get quoted, with each quote doubled inside:
    // a"b,c becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            out += StrFormat("\\u%04x", c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string StatsJson(const CaptureStats& stats) {
    const CaptureFacts& f = stats.facts;
    std::string json = "{\n";
    json += "  \"file\": " + JsonString(f.file) + ",\n";
    // The versions are written as hex strings, such as "0x520", not as numbers.
    json += "  \"kernel_version\": " + JsonString(StrFormat("0x%x", f.kernelVersion)) + ",\n";
    json += "  \"tracelens_version\": " + JsonString(StrFormat("0x%x", f.tracelensVersion)) + ",\n";
    json += StrFormat("  \"data_file_version\": %u,\n", f.dataFileVersion);
    json += StrFormat("  \"records\": %u,\n", f.fileRecords);
    json += StrFormat("  \"decoded_records\": %u,\n", f.decodedRecords);
    json += "  \"first_time\": " + JsonNumber(f.firstTime) + ",\n";
    json += "  \"last_time\": " + JsonNumber(f.lastTime) + ",\n";
    json += StrFormat("  \"tasks\": %u,\n", f.tasks);
    json += StrFormat("  \"handles\": %u,\n", f.handles);
    // "lines" and "resources" are always arrays, possibly empty, and "profile" is an object or
    // null, so the key set never changes.
    json += "  \"lines\": " + JsonArray(stats.lines, JsonLine, "    ") + ",\n";
    json += "  \"resources\": " + JsonArray(stats.resources, JsonResource, "    ") + ",\n";
    if (stats.profile) {
        const ProfileStats& p = *stats.profile;
        json +=
            StrFormat("  \"profile\": {\n    \"frames\": %u,\n    \"frame_length_ticks\": %u,\n",
                      p.frames, p.frameLengthTicks);
        // The profile's lines sit at six spaces, and its closing bracket at four.
        json += "    \"lines\": " + JsonArray(p.lines, JsonProfileLine, "      ") + "\n  }\n";
    } else {
        json += "  \"profile\": null\n";
    }
    return json + "}\n";
}

std::string StatsCsv(const CaptureStats& stats) {
    // The first column tags each row's table, so the line, resource and profile tables can be told
    // apart in one file.
    std::string csv =
        CsvRow({"line", "name", "kind", "handle", "cpu_percent", "run_count", "run_time",
                "stack_used", "stack_size", "stack_percent", "stack_reliable"});
    for (const LineStats& line : stats.lines) {
        const bool stack = line.stack.has_value();
        // A missing figure gives an empty field, and stack reliability prints as 1 or 0.
        csv += CsvRow({"line", line.name, LineKindName(line.lineKind), Hex(line.handle),
                       line.cpuPercent ? Fixed(*line.cpuPercent, 4) : std::string(),
                       std::to_string(line.runCount), Fixed(line.runTime, 9),
                       stack ? std::to_string(line.stack->used) : std::string(),
                       stack ? std::to_string(line.stack->size) : std::string(),
                       stack ? Fixed(line.stackPercent, 2) : std::string(),
                       stack ? (line.stack->reliable ? "1" : "0") : std::string()});
    }
    if (!stats.resources.empty()) {
        // A blank line separates the tables, and the resource table appears only when there are
        // rows.
        csv += "\n" + CsvRow({"resource", "group", "name", "used", "total", "peak"});
        for (const ResourceStats& row : stats.resources) {
            csv += CsvRow({"resource", row.group, row.name, std::to_string(row.figures.used),
                           std::to_string(row.figures.total), std::to_string(row.figures.peak)});
        }
    }
    if (stats.profile) {
        const ProfileStats& p = *stats.profile;
        std::string header = CsvRow({"profile", "name", "kind", "handle", "percent", "seconds"});
        // The newline is dropped so that frame columns can be appended: 3 frames add
        // ",frame1_percent,frame2_percent,frame3_percent".
        header.pop_back();
        for (uint32_t f = 1; f <= p.frames; ++f)
            header += StrFormat(",frame%u_percent", f);
        csv += "\n" + header + "\n";
        for (const ProfileLineStats& line : p.lines) {
            std::string row =
                CsvRow({"profile", line.name, LineKindName(line.lineKind), Hex(line.handle),
                        Fixed(line.percent, 4), Fixed(line.seconds, 6)});
            row.pop_back();
            // Each row gets one column per framePercent entry, while the header counts p.frames
            // columns.
            for (const double percent : line.framePercent)
                row += "," + Fixed(percent, 4);
            csv += row + "\n";
        }
    }
    return csv;
}

std::string StatsText(const CaptureStats& stats) {
    const CaptureFacts& f = stats.facts;
    std::string text = StrFormat("capture: %s\n", f.file.c_str());
    // The span is last time minus first time, with six decimals.
    text += StrFormat("kernel version: 0x%x   data file version: %u   records: %u   span: %s s\n\n",
                      f.kernelVersion, f.dataFileVersion, f.fileRecords,
                      Fixed(f.lastTime - f.firstTime, 6).c_str());
    // These column widths match the row format below; change both together.
    text += StrFormat("%-20s %-12s %-10s %8s %8s %12s %15s %8s %s\n", "Line", "Kind", "Handle",
                      "CPU %", "Runs", "Run time s", "Stack used/size", "Stack %", "Reliable");
    for (const LineStats& line : stats.lines) {
        const bool stack = line.stack.has_value();
        // "-" marks a missing figure, and a stack reading that is not reliable shows as
        // "questionable".
        text += StrFormat("%-20s %-12s %-10s %8s %8llu %12s %15s %8s %s\n", line.name.c_str(),
                          LineKindName(line.lineKind), Hex(line.handle).c_str(),
                          line.cpuPercent ? Fixed(*line.cpuPercent, 2).c_str() : "-",
                          static_cast<unsigned long long>(line.runCount),
                          Fixed(line.runTime, 6).c_str(), stack ? StackText(line).c_str() : "-",
                          stack ? Fixed(line.stackPercent, 1).c_str() : "-",
                          stack ? (line.stack->reliable ? "yes" : "questionable") : "-");
    }
    if (!stats.resources.empty()) {
        text += StrFormat("\n%-16s %-10s %10s %10s %10s\n", "Resource usage", "", "Used", "Total",
                          "Peak");
        for (const ResourceStats& row : stats.resources) {
            text += StrFormat("%-16s %-10s %10u %10u %10u\n", row.group.c_str(), row.name.c_str(),
                              row.figures.used, row.figures.total, row.figures.peak);
        }
    }
    if (stats.profile) {
        const ProfileStats& p = *stats.profile;
        text += StrFormat("\nProfile: %u frames of %u ticks\n", p.frames, p.frameLengthTicks);
        text += StrFormat("%-20s %-10s %-10s %8s %10s  %s\n", "Line", "Kind", "Handle", "Percent",
                          "Seconds", "Percent per frame");
        for (const ProfileLineStats& line : p.lines) {
            std::string frames;
            // The per-frame shares follow the seconds column, separated by spaces.
            for (const double percent : line.framePercent)
                frames += " " + Fixed(percent, 2);
            text += StrFormat("%-20s %-10s %-10s %8s %10s %s\n", line.name.c_str(),
                              LineKindName(line.lineKind), Hex(line.handle).c_str(),
                              Fixed(line.percent, 2).c_str(), Fixed(line.seconds, 6).c_str(),
                              frames.c_str());
        }
    }
    return text;
}

}  // namespace kvo::tool
