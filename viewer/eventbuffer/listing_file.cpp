/*
 * Saves a listing through a ReplacementFile made in the directory of the path ResolveLinkTarget
 * gives, committed over that target only when the whole write succeeded.
 */
#include "viewer/eventbuffer/listing_file.h"

#include <filesystem>

#include "viewer/platform/str_format.h"
#include "viewer/settings/replacement_file.h"

namespace kvo {

std::optional<std::string> SaveListingFile(const std::string& path, const ListingWriter& write) {
    const std::filesystem::path target = ResolveLinkTarget(path);
    ReplacementFile work(target.parent_path(), ".kvo-listing-", ".tmp");
    // A work file that did not open skips the writer; that and a failed write or commit end in the
    // same message carrying the work file's error.
    const bool written = work.file() != nullptr &&
                         write([&work](std::string_view piece) { return work.Write(piece); });
    if (written && work.CommitOver(target))
        return std::nullopt;
    return StrFormat("TracelensError: Could not save the event listing to %s: %s", path.c_str(),
                     work.Error().c_str());
}

std::optional<std::string> SaveListingFile(const std::string& path, std::string_view text) {
    return SaveListingFile(path, [text](const ListingSink& sink) { return sink(text); });
}

}  // namespace kvo
