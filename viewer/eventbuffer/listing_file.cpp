#include "viewer/eventbuffer/listing_file.h"

#include <filesystem>

#include "viewer/platform/str_format.h"
#include "viewer/settings/replacement_file.h"

namespace kvo {

std::optional<std::string> SaveListingFile(const std::string& path, std::string_view text) {
    const std::filesystem::path target = ResolveLinkTarget(path);
    ReplacementFile work(target.parent_path(), ".kvo-listing-", ".tmp");
    if (work.Write(text) && work.CommitOver(target))
        return std::nullopt;
    return StrFormat("TracelensError: Could not save the event listing to %s: %s", path.c_str(),
                     work.Error().c_str());
}

}  // namespace kvo
