#pragma once
// Names of the channel's operating-system objects. Every object is private to
// the user: its name carries the user id, and the lock file lives in the
// user's runtime folder (or a per-user file in /tmp).

#include <string>

namespace kvo {

// Base names of the six channel objects; the caller's suffix goes in front.
inline constexpr const char kRequestEvent1[] = "CommandRequestEvent1";
inline constexpr const char kRequestEvent2[] = "CommandRequestEvent2";
inline constexpr const char kAckEvent1[] = "CommandAckEvent1";
inline constexpr const char kAckEvent2[] = "CommandAckEvent2";
inline constexpr const char kShareMem1[] = "ShareMem1";
inline constexpr const char kShareMem2[] = "ShareMem2";
// The lock shared by both blocks and both processes (no suffix).
inline constexpr const char kChannelMutexName[] = "2A4F4F41-2FC1-11D2-8E53-006008A82731";
// The viewer's suffix.
inline constexpr const char kViewerSuffix[] = "RudProcess";

// "/" + name + "." + uid: the name of a shared memory object or semaphore.
std::string ChannelObjectName(const std::string& name);

// The lock file standing in for the named mutex:
// $XDG_RUNTIME_DIR/<name>.lock, else /tmp/<name>-<uid>.lock.
std::string ChannelLockPath(const std::string& mutexName);

// Where glibc keeps the file behind a named semaphore, for owner checks.
std::string SemaphoreFilePath(const std::string& objectName);

// The turnstile beside the lock file: waiters for the lock queue there.
inline constexpr const char kLockTurnstileSuffix[] = ".turn";

// A new random GUID text (upper-case hex, 8-4-4-4-12).
std::string NewGuidText();

// Removes the four events and two blocks of a suffix, and the lock file of a
// mutex name. Objects outlive their processes so that a restarted peer finds
// them again; tests and tools that made private names clean up with these.
void RemoveChannelObjects(const std::string& suffix);
void RemoveChannelLock(const std::string& mutexName);

}  // namespace kvo
