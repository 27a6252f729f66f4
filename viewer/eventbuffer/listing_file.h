#pragma once
// Saving the event listing to a text file chosen by the user.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/capture/event_listing.h"

namespace kvo {

// Writes a listing into the sink it is given; false when the sink refused.
using ListingWriter = std::function<bool(const ListingSink&)>;

// Replaces the file at `path` with what `write` writes, piece by piece, whole
// or not at all (a work file beside it is renamed over it). The message to
// show when that failed, naming the file and the system's reason; nothing on
// success.
std::optional<std::string> SaveListingFile(const std::string& path, const ListingWriter& write);

// The same with the text whole.
std::optional<std::string> SaveListingFile(const std::string& path, std::string_view text);

}  // namespace kvo
