#pragma once
// A private folder for the files a fuzz entry hands to a reader, one per
// process (fuzzers and tests may run side by side), removed with everything
// in it when the object goes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvo::fuzz {

class ScratchFolder {
  public:
    // `tag` names the folder's user, e.g. "settings".
    explicit ScratchFolder(const std::string& tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const;
    // Replaces the file `name` with the bytes; its path, or empty on failure.
    std::string Write(const std::string& name, const uint8_t* data, std::size_t size) const;

  private:
    std::string path_;
};

}  // namespace kvo::fuzz
