/*
 * Opens or creates one user-private POSIX shared memory object and maps it read-write. Create
 * first checks the channel lock, then creates the object exclusively or opens the existing one. It
 * verifies that the object is a regular file owned by this user, narrows its mode and grows it
 * before mapping; each failure closes the descriptor and reports through Fail. Close undoes the
 * mapping and the descriptor and drops the lock reference, and Create calls it first, so an object
 * can be reused.
 */
#include "viewer/link/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "viewer/link/object_names.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

bool Fail(std::string* error, const std::string& text) {
    if (error)
        *error = text;
    return false;
}

}  // namespace

CSharedMemory::~CSharedMemory() {
    Close();
}

bool CSharedMemory::Create(const std::string& name,
                           std::size_t size,
                           std::shared_ptr<ChannelLock> mutex,
                           std::string* error) {
    Close();
    name_ = name.empty() ? NewGuidText() : name;
    const std::string objectName = ChannelObjectName(name_);
    if (size == 0)
        return Fail(error, objectName + ": empty block");
    // The lock is taken only to prove that it works within 1000 ms and is released at once; the
    // block itself is made without holding it.
    if (!mutex || !mutex->Lock(1000))
        return Fail(error, objectName + ": channel mutex unavailable");
    mutex->Unlock();

    created_ = false;
    // O_EXCL shows whether this call made the object; O_NOFOLLOW refuses a symbolic link put in
    // its place.
    int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        created_ = true;
    } else if (errno == EEXIST) {
        fd = shm_open(objectName.c_str(), O_RDWR | O_NOFOLLOW, 0);
    }
    if (fd < 0)
        return Fail(error, StrFormat("%s: %s", objectName.c_str(), std::strerror(errno)));

    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return Fail(error, objectName + ": not owned by this user");
    }
    if ((st.st_mode & 077) != 0)
        fchmod(fd, 0600);
    // Only a smaller object is grown; a larger one keeps its size, and just its first `size` bytes
    // are mapped.
    if (static_cast<std::size_t>(st.st_size) < size &&
        ftruncate(fd, static_cast<off_t>(size)) != 0) {
        // errno is saved before close, which may overwrite it.
        const int e = errno;
        close(fd);
        return Fail(error, StrFormat("%s: %s", objectName.c_str(), std::strerror(e)));
    }
    void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        const int e = errno;
        close(fd);
        return Fail(error, StrFormat("%s: %s", objectName.c_str(), std::strerror(e)));
    }
    handle_ = fd;
    view_ = static_cast<uint8_t*>(view);
    size_ = size;
    mutex_ = std::move(mutex);
    return true;
}

void CSharedMemory::Close() {
    if (view_) {
        munmap(view_, size_);
        view_ = nullptr;
    }
    if (handle_ >= 0) {
        close(handle_);
        handle_ = -1;
    }
    size_ = 0;
    mutex_.reset();
}

}  // namespace kvo
