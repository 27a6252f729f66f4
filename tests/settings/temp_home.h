/*
 * Test helpers shared by the settings tests. ScopedEnv sets an environment variable and puts its
 * earlier state back, and MakeTempFolder creates a unique folder under the system temp directory.
 * TempHome joins the two, and WriteTextFile and ReadTextFile move whole files as raw bytes.
 */
#pragma once
// A fresh temporary data folder for one test: TRACELENS_HOME points at it
// while the object lives, and the folder is removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kvo::settings_test {

// Sets or clears an environment variable for the lifetime of the object.
class ScopedEnv {
  public:
    // Remembers any earlier value before changing the variable so the destructor can restore it; a
    // null value unsets the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        // A variable that did not exist before is removed again rather than left set.
        if (old_) {
            ::setenv(name_.c_str(), old_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    // Copying is deleted so that only one object restores the variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

inline std::string MakeTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kvo-test-XXXXXX").string();
    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern is copied into a writable,
    // NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const char* made = ::mkdtemp(name.data());
    // On failure the result is an empty string.
    return made ? std::string(made) : std::string();
}

class TempHome {
  public:
    // folder_ is declared before env_, so it is already set when the variable is pointed at it.
    TempHome() : folder_(MakeTempFolder()), env_("TRACELENS_HOME", folder_.c_str()) {}
    ~TempHome() {
        // The error_code overload keeps a removal failure from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& folder() const { return folder_; }
    std::string File(const std::string& name) const { return folder_ + "/" + name; }

  private:
    std::string folder_;
    ScopedEnv env_;
};

inline void WriteTextFile(const std::string& path, const std::string& text) {
    // Binary mode with truncation makes the file hold exactly the given bytes, with no line-end
    // translation.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace kvo::settings_test
