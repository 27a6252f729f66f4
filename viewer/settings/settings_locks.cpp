#include "viewer/settings/settings_locks.h"

namespace kvo {

std::mutex& SettingsFileLock() {
    static std::mutex lock;
    return lock;
}

std::mutex& PlacementLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace kvo
