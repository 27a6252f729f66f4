#pragma once
// A fresh temporary folder per test, removed afterwards; captures are
// written into it.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "viewer/capture/capture_builder.h"

namespace kvo::testing {

class CaptureTempDir {
  public:
    CaptureTempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "kvo-capture-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~CaptureTempDir() {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    CaptureTempDir(const CaptureTempDir&) = delete;
    CaptureTempDir& operator=(const CaptureTempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

    // Writes the builder's capture under `name` and returns its path.
    std::string Write(const CaptureBuilder& builder, const std::string& name = "data.kvo") const {
        const std::string file = File(name);
        builder.WriteTo(file);
        return file;
    }

  private:
    std::string path_;
};

}  // namespace kvo::testing
