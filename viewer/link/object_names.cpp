/*
 * Builds the names of the channel's semaphores and shared memory blocks, and the path of its lock
 * file, tying each to the effective user id. Also removes those objects and makes random GUID text
 * for unnamed blocks.
 */
#include "viewer/link/object_names.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>

#include "viewer/platform/str_format.h"

namespace kvo {

std::string ChannelObjectName(const std::string& name) {
    // For example, "RudProcessShareMem1" with uid 1000 gives "/RudProcessShareMem1.1000".
    return StrFormat("/%s.%u", name.c_str(), static_cast<unsigned>(geteuid()));
}

std::string ChannelLockPath(const std::string& mutexName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // The runtime folder is used only if it is absolute, writable and enterable; otherwise /tmp is
    // used with the uid in the file name.
    if (runtime && runtime[0] == '/' && access(runtime, W_OK | X_OK) == 0)
        return StrFormat("%s/%s.lock", runtime, mutexName.c_str());
    return StrFormat("/tmp/%s-%u.lock", mutexName.c_str(), static_cast<unsigned>(geteuid()));
}

std::string SemaphoreFilePath(const std::string& objectName) {
    // Strips one leading slash, so "/x.1000" maps to "/dev/shm/sem.x.1000".
    const std::string bare =
        objectName.empty() || objectName[0] != '/' ? objectName : objectName.substr(1);
    return "/dev/shm/sem." + bare;
}

std::string NewGuidText() {
    std::random_device device;
    uint32_t words[4];
    for (uint32_t& w : words)
        w = device();
    // words[1] feeds two groups: its top 16 bits, then its low 12 bits under a fixed top nibble of
    // 4. The fourth group's top two bits are fixed to binary 10.
    return StrFormat("%08X-%04X-%04X-%04X-%04X%08X", words[0], words[1] >> 16,
                     (words[1] & 0x0FFFu) | 0x4000u, (words[2] >> 16 & 0x3FFFu) | 0x8000u,
                     words[2] & 0xFFFFu, words[3]);
}

void RemoveChannelObjects(const std::string& suffix) {
    for (const char* base : {kRequestEvent1, kRequestEvent2, kAckEvent1, kAckEvent2})
        sem_unlink(ChannelObjectName(suffix + base).c_str());
    for (const char* base : {kShareMem1, kShareMem2})
        shm_unlink(ChannelObjectName(suffix + base).c_str());
}

void RemoveChannelLock(const std::string& mutexName) {
    const std::string path = ChannelLockPath(mutexName);
    unlink(path.c_str());
    unlink((path + kLockTurnstileSuffix).c_str());
}

}  // namespace kvo
