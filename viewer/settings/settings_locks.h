#pragma once
// The two process-wide locks of the settings file. Order: the placement lock
// is always taken before the file lock, never the other way round.

#include <mutex>

namespace kvo {

// Held for every read and write of the settings file (taken inside
// ReadSection and WriteSection).
std::mutex& SettingsFileLock();

// Held around every use of the shared placement text.
std::mutex& PlacementLock();

}  // namespace kvo
