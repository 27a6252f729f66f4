#pragma once
// One entry of a directive table: binds a settings key to a process variable
// with a value type, so that one generic reader and writer serve every section.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace kvo {

// Value type codes as stored in directive tables (1..13).
enum ValueType : int {
    kValueInt8 = 1,     // "%d", low 8 bits kept
    kValueFlag = 2,     // "FALSE"/"No" read 0, anything else 1; written "Yes"/"No"
    kValueInt16 = 3,    // "%hd"
    kValueLong = 4,     // "%ld" (32 bits)
    kValueInt = 5,      // "%d"
    kValueOctal16 = 6,  // "%ho"
    kValueOctal32 = 7,  // "%lo"
    kValueHex16 = 8,    // "%hx"
    kValueHex32 = 9,    // "%lx"
    kValueFloat = 10,   // "%g"
    kValueDouble = 11,  // "%lg", written "%g"
    kValueChar = 12,    // first character
    kValueText = 13,    // cut to buffer size - 1 characters
};

using SettingVariable = std::variant<std::monostate,
                                     int8_t*,
                                     uint8_t*,
                                     int16_t*,
                                     uint16_t*,
                                     int32_t*,
                                     uint32_t*,
                                     float*,
                                     double*,
                                     char*,
                                     std::string*>;

struct Directive {
    std::string key;
    int type = 0;
    SettingVariable variable;
    int16_t bufSize = 0;   // text: capacity including the terminating NUL
    bool written = false;  // set by the writer during one save

    static Directive Int8(std::string key, int8_t& v) { return {std::move(key), kValueInt8, &v}; }
    static Directive Flag(std::string key, uint8_t& v) { return {std::move(key), kValueFlag, &v}; }
    static Directive Int16(std::string key, int16_t& v) {
        return {std::move(key), kValueInt16, &v};
    }
    static Directive Long(std::string key, int32_t& v) { return {std::move(key), kValueLong, &v}; }
    static Directive Int(std::string key, int32_t& v) { return {std::move(key), kValueInt, &v}; }
    static Directive Octal16(std::string key, uint16_t& v) {
        return {std::move(key), kValueOctal16, &v};
    }
    static Directive Octal32(std::string key, uint32_t& v) {
        return {std::move(key), kValueOctal32, &v};
    }
    static Directive Hex16(std::string key, uint16_t& v) {
        return {std::move(key), kValueHex16, &v};
    }
    static Directive Hex32(std::string key, uint32_t& v) {
        return {std::move(key), kValueHex32, &v};
    }
    static Directive Float(std::string key, float& v) { return {std::move(key), kValueFloat, &v}; }
    static Directive Double(std::string key, double& v) {
        return {std::move(key), kValueDouble, &v};
    }
    static Directive Char(std::string key, char& v) { return {std::move(key), kValueChar, &v}; }
    static Directive Text(std::string key, std::string& v, int16_t bufSize) {
        return {std::move(key), kValueText, &v, bufSize};
    }
};

// True when the variable's kind is the one the directive's type code stores.
bool DirectiveIsWellFormed(const Directive& d);

// Parses a non-empty value into the directive's variable as far as the value
// type's format allows; a value that does not parse leaves the variable as is.
// The directive must be well formed (and a text directive have bufSize >= 1).
void ParseDirectiveValue(const Directive& d, std::string_view value);

// The value part of the directive's line, with its "\n"; nullopt for a
// malformed directive.
std::optional<std::string> FormatDirectiveValue(const Directive& d);

}  // namespace kvo
