/*
 * Wraps a SimulatedTarget as a TargetPort. Every call is passed straight to the target, while
 * reads, writes and look-ups are counted in atomic counters. Each write and the first look-up of
 * each name are logged. The constructor builds the address-to-name map once, so symbols defined on
 * the target later never show in write logs.
 */
#include "tools/kvotool/serve_target_port.h"

#include "viewer/platform/str_format.h"

namespace kvo::tool {

namespace {

// Names are logged once each, up to this many: a broken client cannot flood the log.
constexpr std::size_t kMaxNamesLogged = 1000;

// The name as the client sent it, made safe for a terminal.
std::string Printable(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        // Bytes outside space to tilde, including any above 0x7F, become '?'.
        if (c < ' ' || c > '~')
            c = '?';
    }
    return out;
}

}  // namespace

ServedTargetPort::ServedTargetPort(SimulatedTarget& target, ServeLog& log)
    : target_(target), log_(log) {
    for (const std::string& name : target_.SymbolNames()) {
        // emplace leaves an existing entry alone, so where several symbols share an address, the
        // name that SymbolNames returns first is shown.
        if (const std::optional<TargetSymbol> s = target_.Symbol(name))
            names_.emplace(s->address, name);  // keeps the first name (in name order)
    }
}

bool ServedTargetPort::IsUp() const {
    return target_.IsUp();
}

bool ServedTargetPort::Read(uint32_t address,
                            std::span<uint8_t> destination,
                            uint32_t memorySpace,
                            uint32_t timeoutMs) {
    ++reads_;
    return target_.Read(address, destination, memorySpace, timeoutMs);
}

bool ServedTargetPort::Write(uint32_t address,
                             std::span<const uint8_t> source,
                             uint32_t timeoutMs) {
    ++writes_;
    const bool ok = target_.Write(address, source, timeoutMs);
    // Gathers up to the first four bytes little-endian for the log. Bytes 01 02 give 0x201, and a
    // longer write shows only its first four bytes.
    uint32_t value = 0;
    for (std::size_t i = 0; i < source.size() && i < 4; ++i)
        value |= uint32_t{source[i]} << (8 * i);
    const auto named = names_.find(address);
    const std::string where = named != names_.end()
                                  ? StrFormat("%s (0x%08X)", named->second.c_str(), address)
                                  : StrFormat("0x%08X", address);
    // A refused write is still logged, with " refused" appended.
    log_.Line(StrFormat("target: write %s = 0x%X (%zu bytes)%s", where.c_str(), value,
                        source.size(), ok ? "" : " refused"));
    return ok;
}

std::optional<TargetSymbol> ServedTargetPort::LookUp(const std::string& name, uint32_t timeoutMs) {
    ++lookUps_;
    std::optional<TargetSymbol> symbol = target_.LookUp(name, timeoutMs);
    // Only seen_ needs the lock, because the counters are atomic.
    std::lock_guard<std::mutex> lock(seenMutex_);
    // Once kMaxNamesLogged names are held, insert is no longer tried and new names go unlogged. A
    // name already seen is never logged again.
    if (seen_.size() < kMaxNamesLogged && seen_.insert(name).second) {
        if (symbol)
            log_.Line(
                StrFormat("target: look-up %s = 0x%08X", Printable(name).c_str(), symbol->address));
        else
            log_.Line(StrFormat("target: no symbol %s", Printable(name).c_str()));
    }
    return symbol;
}

}  // namespace kvo::tool
