/*
 * Replaces the global operator new and delete for the whole test binary, so each allocation passes
 * through Allocate and Release. These keep a running count of live bytes and the highest count
 * seen. AllocationWatch takes the live count as its base, resets the peak to it, and reports the
 * peak above that base.
 */
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "allocation_watch.h"

namespace {

std::atomic<int64_t> liveBytes{0};
std::atomic<int64_t> peakBytes{0};

void* Allocate(std::size_t size) noexcept {
    // Zero-byte requests take one byte, so new still returns a usable pointer. The usable size is
    // counted, so Release subtracts exactly what was added for the same pointer.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p)
        return nullptr;
    const int64_t now = liveBytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                        static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = peakBytes.load();
    // On failure compare_exchange_weak reloads `peak`, so the loop retries until this count is
    // stored or another thread has stored a higher one.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Release(void* p) noexcept {
    if (!p)
        return;
    liveBytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
    void* p = Allocate(size);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    Release(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    Release(p);
}

namespace kvo::test {

AllocationWatch::AllocationWatch() : base_(liveBytes.load()) {
    // Resetting the peak to the base makes PeakBytes zero until live bytes rise above the base.
    peakBytes.store(base_);
}

int64_t AllocationWatch::PeakBytes() const {
    return peakBytes.load() - base_;
}

}  // namespace kvo::test
