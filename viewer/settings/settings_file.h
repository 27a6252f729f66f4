#pragma once
// The generic reader and writer of the settings file: one section at a time,
// driven by a directive table.

#include "viewer/settings/directive.h"

#include <span>
#include <string>

namespace kvo {

// Sets the variables of the directives whose keys appear in the section.
// Returns the number of directives set, or -1 when the file cannot be opened.
// Missing values and bad table entries are reported on the standard streams.
int ReadSection(const std::string& path,
                std::span<const Directive> table,
                const std::string& header);

// Writes the section with the directives' current values, keeping the rest of
// the file and the section's comment lines; other lines of the section are
// dropped. Returns the number of directives written, or -1 on failure. The
// new file is built in a work file beside it and renamed over it, so a crash
// or a full disk leaves either the old or the new file, never a partial one.
int WriteSection(const std::string& path, std::span<Directive> table, const std::string& header);

}  // namespace kvo
