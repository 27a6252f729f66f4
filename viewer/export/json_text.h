#pragma once
// Pieces of JSON text written straight into an output: string literals
// (bytes above 0x7F are taken as Latin-1, so any name gives valid JSON) and
// fixed-point numbers.

#include <cstdint>
#include <string_view>

#include "viewer/export/staged_output.h"

namespace kvo {

void WriteJsonString(BufferedFile& out, std::string_view text);
// `value` with `decimals` digits after the point.
void WriteJsonNumber(BufferedFile& out, double value, int decimals);
void WriteJsonInteger(BufferedFile& out, int64_t value);

}  // namespace kvo
