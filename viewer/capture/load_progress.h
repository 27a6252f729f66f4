#pragma once
// The steps of opening a capture, told to whoever shows its progress.

#include <cstdint>
#include <functional>

namespace kvo {

enum class LoadStep : uint8_t {
    kRead,    // reading the file
    kDecode,  // decoding the event buffer
    kLines,   // building the timeline lines
    kDone,    // finished, whether the capture was read or not
};

using LoadProgress = std::function<void(LoadStep)>;

// Tells kRead when made and kDone when it goes, so that every way out of a
// load ends the progress shown.
class LoadProgressScope {
  public:
    explicit LoadProgressScope(const LoadProgress& progress) : progress_(progress) {
        Step(LoadStep::kRead);
    }
    ~LoadProgressScope() { Step(LoadStep::kDone); }
    LoadProgressScope(const LoadProgressScope&) = delete;
    LoadProgressScope& operator=(const LoadProgressScope&) = delete;

    void Step(LoadStep step) const {
        if (progress_)
            progress_(step);
    }

  private:
    const LoadProgress& progress_;
};

}  // namespace kvo
