#pragma once
// Reads whitespace-separated fields from one map line the way "%Ns" and "%lx"
// conversions do, but bounded and without undefined behaviour on overflow.

#include <cstdint>
#include <string>
#include <string_view>

namespace regionfit {

class FieldScanner {
  public:
    explicit FieldScanner(std::string_view text) : text_(text) {}

    // Skips white space, then takes at most maxChars non-blank characters.
    // False (and out unchanged) when no character is left.
    bool Word(std::string& out, size_t maxChars);
    // Skips white space, then reads a hexadecimal number with an optional
    // sign and "0x". False (and out unchanged) when there is no digit; values
    // beyond 32 bits read as 0xFFFFFFFF.
    bool Hex(uint32_t& out);

  private:
    void SkipSpace();

    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace regionfit
