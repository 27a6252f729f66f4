#pragma once
// The three forms of `kvotool stats`: an aligned text table for people,
// CSV and JSON for scripts.

#include <string>
#include <string_view>

#include "tools/kvotool/capture_stats.h"

namespace kvo::tool {

std::string StatsText(const CaptureStats& stats);
// Sections of rows whose first field names the section ("line",
// "resource", "profile"), each under its own header row.
std::string StatsCsv(const CaptureStats& stats);
// One object: the capture's header facts, `lines`, `resources` and
// `profile` (null without profile frames).
std::string StatsJson(const CaptureStats& stats);

// One CSV field: quoted (quotes doubled) when it holds a comma, a quote or
// a line break.
std::string CsvField(std::string_view text);
// A JSON string literal. Bytes outside ASCII are taken as Latin-1 (capture
// names are 8-bit text) so the document is always valid UTF-8.
std::string JsonString(std::string_view text);

// "task", "LSR", "ISR", "task not run", "stack", "overhead".
const char* LineKindName(int32_t lineKind);

}  // namespace kvo::tool
