// The libFuzzer entry point of one target, chosen when the executable is built.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/entries/fuzz_entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kvo::fuzz::FuzzEntry entry = [] {
        const auto target = kvo::fuzz::FindFuzzTarget(KVO_FUZZ_TARGET);
        if (!target)
            std::abort();
        return target->entry;
    }();
    return entry(data, size);
}
