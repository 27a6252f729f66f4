/*
 * Turns the arguments of the serve command into a ServeOptions, or into the first complaint found.
 * ParseServeOptions walks the arguments in order. Flags set their bool. An option that takes a
 * value consumes the next argument and checks it with one of the helpers here: IsSafeObjectName,
 * ParseUnsigned, ParseKernelVersion or ParseAddress. After the loop it checks the rules that span
 * several options: how bases pair with images, and that the two save files come together.
 * ServeUsage supplies the matching help text.
 */
#include "tools/kvotool/serve_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "viewer/kernel/kernel_release.h"
#include "viewer/platform/str_format.h"

namespace kvo::tool {

namespace {

// Channel names become file names under /dev/shm and the runtime folder.
bool IsSafeObjectName(const std::string& name) {
    // An empty name is rejected, and so is one longer than 64 characters.
    if (name.empty() || name.size() > 64)
        return false;
    // Only ASCII letters, digits, '_' and '-' pass, so a name can never contain '/', '.' or a
    // space.
    for (const char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// The first character must be a digit because strtoull would otherwise accept leading whitespace,
// a '+' or a '-'. A '-' would wrap a negative number to a huge value.
bool ParseUnsigned(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    // errno is cleared so that an ERANGE from an overflowing number can be told apart. A nonzero
    // *end rejects trailing text, as in "12x".
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    *value = v;
    return true;
}

}  // namespace

// The hex form takes any value up to 0xFFFF as written, so "0x520" gives 0x520. The check on end
// rejects a bare "0x" that has no digits after it.
uint32_t ParseKernelVersion(const std::string& text) {
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) {
        char* end = nullptr;
        errno = 0;
        const unsigned long value = std::strtoul(text.c_str() + 2, &end, 16);
        if (errno != 0 || end == text.c_str() + 2 || *end != '\0' || value > 0xFFFF)
            return 0;
        return static_cast<uint32_t>(value);
    }
    // The dotted form takes two or three parts of exactly one digit each. A missing third part
    // stays 0.
    uint32_t digits[3] = {0, 0, 0};
    std::size_t count = 0;
    std::size_t at = 0;
    while (count < 3) {
        if (at >= text.size() || text[at] < '0' || text[at] > '9')
            return 0;
        digits[count++] = static_cast<uint32_t>(text[at++] - '0');
        if (at == text.size())
            break;
        if (text[at++] != '.')
            return 0;
    }
    // A single digit such as "5" leaves count at 1 and is rejected.
    if (at != text.size() || count < 2)
        return 0;
    // Packs the parts into nibbles: "4.4.1" gives 4<<8 | 4<<4 | 1 = 0x441, and "5.2" gives 0x520.
    return digits[0] << 8 | digits[1] << 4 | digits[2];
}

bool ParseAddress(const std::string& text, uint32_t* value) {
    // A "0x" or "0X" prefix selects base 16; anything else is read as decimal.
    const bool hex = text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0;
    const char* digits = text.c_str() + (hex ? 2 : 0);
    // These explicit checks reject an empty value, a sign or a leading space, all of which
    // strtoull would otherwise accept.
    if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(digits, &end, hex ? 16 : 10);
    // The limit keeps the value within 32 bits. For example, "536870912" and "0x20000000" both
    // give 0x20000000.
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

std::string ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The value is looked up for every argument, but only the options that take a value
        // advance i to consume it.
        const bool hasValue = i + 1 < args.size();
        const std::string value = hasValue ? args[i + 1] : std::string();
        auto needsValue = [&] { return StrFormat("%s needs a value", arg.c_str()); };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--once") {
            options.once = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--remove-objects") {
            options.removeObjects = true;
        } else if (!hasValue &&
                   (arg == "--version" || arg == "--suffix" || arg == "--mutex" ||
                    arg == "--seconds" || arg == "--image" || arg == "--base" ||
                    arg == "--symbols" || arg == "--save-image" || arg == "--save-symbols" ||
                    arg == "--runs" || arg == "--interval" || arg == "--records" ||
                    arg == "--seed" || arg == "--data-path" || arg == "--start-viewer" ||
                    arg == "--viewer")) {
            // A value option given as the last argument is reported here, so the branches below
            // can rely on a following argument. That argument may still be an empty string.
            return needsValue();
        } else if (arg == "--version") {
            ++i;
            options.kernelVersion = ParseKernelVersion(value);
            // Malformed text gives 0, which KernelRelease::Known then judges like any other
            // number.
            if (!KernelRelease{options.kernelVersion}.Known())
                return StrFormat("unknown kernel version '%s' (4.0 to 5.2)", value.c_str());
        } else if (arg == "--suffix" || arg == "--mutex") {
            ++i;
            // The checked value goes into suffix or mutexName, depending on which option was
            // given.
            if (!IsSafeObjectName(value))
                return StrFormat("bad name '%s' (letters, digits, '_' and '-', at most 64)",
                                 value.c_str());
            (arg == "--suffix" ? options.suffix : options.mutexName) = value;
        } else if (arg == "--seconds") {
            ++i;
            uint64_t seconds = 0;
            // The upper bound is 604800 seconds, one week. Zero is rejected because 0 in
            // ServeOptions means "until interrupted".
            if (!ParseUnsigned(value, 7 * 24 * 3600, &seconds) || seconds == 0)
                return StrFormat("bad --seconds '%s'", value.c_str());
            options.seconds = static_cast<long>(seconds);
        } else if (arg == "--image" || arg == "--symbols" || arg == "--save-image" ||
                   arg == "--save-symbols" || arg == "--data-path" || arg == "--viewer") {
            ++i;
            // Any argument is taken as the file name, even one that looks like an option. "--image
            // --once" names a file "--once".
            if (value.empty())
                return StrFormat("%s needs a file name", arg.c_str());
            // --image appends, so it can be repeated. The other file options overwrite, so the
            // last one given wins.
            if (arg == "--image")
                options.images.push_back(value);
            else if (arg == "--symbols")
                options.symbols = value;
            else if (arg == "--save-image")
                options.saveImage = value;
            else if (arg == "--save-symbols")
                options.saveSymbols = value;
            else if (arg == "--data-path")
                options.dataPath = value;
            else
                options.viewer = value;
        } else if (arg == "--base") {
            ++i;
            uint32_t base = 0;
            if (!ParseAddress(value, &base))
                return StrFormat("bad --base '%s'", value.c_str());
            // Bases are kept in the order given and pair with images by position.
            options.bases.push_back(base);
        } else if (arg == "--runs") {
            ++i;
            uint64_t runs = 0;
            // 0 is allowed here and means no automatic runs.
            if (!ParseUnsigned(value, ServeOptions::kMaxRuns, &runs))
                return StrFormat("bad --runs '%s' (0 to %u)", value.c_str(),
                                 ServeOptions::kMaxRuns);
            options.runs = static_cast<uint32_t>(runs);
        } else if (arg == "--interval") {
            ++i;
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // Rejects an empty value, trailing text, NaN and infinity, and anything outside 0.05
            // to 86400 seconds.
            if (value.empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.05 ||
                seconds > 86400)
                return StrFormat("bad --interval '%s' (0.05 to 86400 seconds)", value.c_str());
            // Rounds to the nearest millisecond: "2.5" gives 2500 and "0.05" gives 50. The largest
            // value, 86400000, fits in 32 bits.
            options.intervalMs = static_cast<uint32_t>(std::lround(seconds * 1000));
        } else if (arg == "--records") {
            ++i;
            // ParseUnsigned writes only on success, so a bad value leaves the default in
            // recordsPerRun.
            if (!ParseUnsigned(value, ServeOptions::kMaxRecordsPerRun, &options.recordsPerRun))
                return StrFormat("bad --records '%s' (0 to %llu)", value.c_str(),
                                 static_cast<unsigned long long>(ServeOptions::kMaxRecordsPerRun));
        } else if (arg == "--seed") {
            ++i;
            // Accepts the full 64-bit range; a larger number fails through ERANGE.
            if (!ParseUnsigned(value, UINT64_MAX, &options.seed))
                return StrFormat("bad --seed '%s'", value.c_str());
        } else if (arg == "--start-viewer") {
            ++i;
            // The leading '-' is optional, so "-4" and "4" both give "4".
            const std::string kind = value.rfind('-', 0) == 0 ? value.substr(1) : value;
            if (kind != "1" && kind != "2" && kind != "4" && kind != "5")
                return StrFormat("bad --start-viewer '%s' (-1, -2, -4 or -5)", value.c_str());
            // Only single-character kinds pass the check above, so kind[0] - '0' turns "4" into 4.
            options.startViewer = kind[0] - '0';
        } else {
            // A value given without its option ends up here too.
            return StrFormat("unexpected argument '%s'", arg.c_str());
        }
    }
    // More bases than images is an error, and two or more images need exactly one base each. For
    // example, 2 images with 1 base fails, while 1 image with no base is completed below.
    if (options.bases.size() > options.images.size() ||
        (options.images.size() > 1 && options.bases.size() != options.images.size()))
        return "give one --base per --image";
    // The default base is 0x20000000.
    if (options.images.size() == 1 && options.bases.empty())
        options.bases.push_back(ServeOptions::kDefaultBase);
    // Passes only when both save files are given or neither is.
    if (options.saveImage.empty() != options.saveSymbols.empty())
        return "--save-image and --save-symbols go together";
    // The empty string means success.
    return {};
}

// The options listed here should stay in step with the branches of ParseServeOptions.
std::string ServeUsage() {
    return "usage: kvotool serve [options]\n"
           "The substitute debugger plug-in: serves a target over the command channel, keeps\n"
           "the \"Tracelens Live\" window, writes new captures and starts the viewer.\n"
           "Target:\n"
           "  --version V          kernel release of the simulated target and the captures:\n"
           "                       5.2, 4.4.1 or 0x520 (4.0 to 5.2; default 5.2)\n"
           "  --image FILE         serve a raw memory image instead (repeatable)\n"
           "  --base ADDR          where the image of the same position starts\n"
           "                       (default 0x20000000 for a single image)\n"
           "  --symbols FILE       symbol list: lines \"name address [size]\", '#' comments\n"
           "  --save-image FILE --save-symbols FILE\n"
           "                       write the simulated target in those formats and end\n"
           "  --check              print what would be served and end\n"
           "Channel:\n"
           "  --suffix NAME        channel name suffix (default RudProcess)\n"
           "  --mutex NAME         channel mutex name (default the viewer's)\n"
           "  --once               end when the first viewer stops the link\n"
           "  --seconds N          end after N seconds\n"
           "  --remove-objects     remove the channel's objects when ending\n"
           "Runs (each writes a new capture, names it in the settings and posts UWM_REFRESH):\n"
           "  --runs N             make N runs on their own, one per interval\n"
           "  --interval S         seconds between those runs (default 5)\n"
           "  --records N          event records per capture (default 20000)\n"
           "  --seed S             seed of the first run (default 1)\n"
           "  --data-path DIR      folder of the captures (default the data folder)\n"
           "Viewer:\n"
           "  --start-viewer -N    start the viewer for window kind N (1, 2, 4 or 5) after a\n"
           "                       first run\n"
           "  --viewer PATH        the chronoscope program (default: found beside kvotool)\n"
           "Commands on standard input: run [N], refresh [W], shutdown, start -N, reset,\n"
           "notice 4|5, ping, stop-link, status, help, quit.\n";
}

}  // namespace kvo::tool
