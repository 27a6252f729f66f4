/*
 * Prints each message on standard error, adding the newline.
 */
#include "viewer/platform/notifier.h"

#include <cstdio>

namespace kvo {

void StderrNotifier::Show(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
}

}  // namespace kvo
