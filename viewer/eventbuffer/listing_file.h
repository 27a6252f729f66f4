#pragma once
// Saving the event listing to a text file chosen by the user.

#include <optional>
#include <string>
#include <string_view>

namespace kvo {

// Replaces the file at `path` with `text`, whole or not at all (a work file
// beside it is renamed over it). The message to show when that failed,
// naming the file and the system's reason; nothing on success.
std::optional<std::string> SaveListingFile(const std::string& path, std::string_view text);

}  // namespace kvo
