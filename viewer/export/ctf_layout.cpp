/*
 * Declares, as static tables, the fields of each exported record kind and builds the TSDL text
 * from them. Each class pairs a record kind, used as the CTF event id, with a name and one field
 * array. The three call kinds share one array, as do the three return kinds, LSR enter and exit,
 * and ISR enter and exit. CtfMetadata writes the fixed preamble, an env block, then one event
 * block per class in table order. The exporter must emit each field in the order and width
 * declared here.
 */
#include "viewer/export/ctf_layout.h"

#include <array>

#include "viewer/capture/event_record.h"
#include "viewer/platform/str_format.h"

namespace kvo {

namespace {

using T = CtfType;

// Field order here is the byte order of the event payload; CtfFieldValues fills values by
// position, so reordering or adding a field needs the same change there.
constexpr CtfField kTaskSwitch[] = {{"task", T::kString},
                                    {"handle", T::kHex32},
                                    {"how", T::kString},
                                    {"flags", T::kHex32}};
constexpr CtfField kTaskAutostop[] = {{"task", T::kString}, {"handle", T::kHex32}};
// Shared by the SSR, LSR-SSR and portal calls: the six parameters as readable text, then the same
// six as raw words.
constexpr CtfField kCall[] = {
    {"caller", T::kString},    {"handle", T::kHex32},   {"service", T::kString},
    {"service_id", T::kHex16}, {"param_count", T::kU8}, {"p1", T::kString},
    {"p2", T::kString},        {"p3", T::kString},      {"p4", T::kString},
    {"p5", T::kString},        {"p6", T::kString},      {"raw_p1", T::kHex32},
    {"raw_p2", T::kHex32},     {"raw_p3", T::kHex32},   {"raw_p4", T::kHex32},
    {"raw_p5", T::kHex32},     {"raw_p6", T::kHex32}};
constexpr CtfField kReturn[] = {{"caller", T::kString},  {"handle", T::kHex32},
                                {"service", T::kString}, {"service_id", T::kHex16},
                                {"result", T::kString},  {"raw_result", T::kHex32}};
constexpr CtfField kLsr[] = {{"lsr", T::kString},
                             {"lsr_handle", T::kHex32},
                             {"task_handle", T::kHex32},
                             {"user1", T::kHex32},
                             {"user2", T::kHex32}};
constexpr CtfField kIsr[] = {{"isr", T::kString},
                             {"isr_handle", T::kHex32},
                             {"task_handle", T::kHex32},
                             {"user1", T::kHex32},
                             {"user2", T::kHex32}};
constexpr CtfField kInvoke[] = {{"subject", T::kString},
                                {"subject_handle", T::kHex32},
                                {"lsr", T::kString},
                                {"lsr_handle", T::kHex32},
                                {"param", T::kHex32}};
constexpr CtfField kError[] = {{"source", T::kString}, {"source_handle", T::kHex32},
                               {"error", T::kString},  {"error_number", T::kU32},
                               {"raw_p2", T::kHex32},  {"raw_p3", T::kHex32}};
// values must come directly after value_count, because the metadata declares the sequence with the
// previous field's name as its length.
constexpr CtfField kUserEvent[] = {{"name", T::kString},
                                   {"handle", T::kHex32},
                                   {"task_handle", T::kHex32},
                                   {"value_count", T::kU8},
                                   {"values", T::kHex32Sequence}};
constexpr CtfField kUserPrint[] = {{"task", T::kString},
                                   {"handle", T::kHex32},
                                   {"text", T::kString},
                                   {"ring_offset", T::kHex32},
                                   {"check", T::kHex32}};

// CtfClassForKind returns the first entry with a matching kind, and the metadata declares every
// entry, in this order.
constexpr CtfEventClass kClasses[] = {
    {kEventTaskSwitch, "task_switch", kTaskSwitch},
    {kEventTaskAutostop, "task_autostop", kTaskAutostop},
    {kEventSsrEntry, "ssr_call", kCall},
    {kEventSsrExit, "ssr_return", kReturn},
    {kEventLsrEnter, "lsr_enter", kLsr},
    {kEventLsrExit, "lsr_exit", kLsr},
    {kEventIsrEnter, "isr_enter", kIsr},
    {kEventIsrExit, "isr_exit", kIsr},
    {kEventLsrInvoke, "lsr_invoke", kInvoke},
    {kEventError, "error", kError},
    {kEventErrorWithOffset, "error_with_offset", kError},
    {kEventUserEvent, "user_event", kUserEvent},
    {kEventUserPrint, "user_print", kUserPrint},
    {kEventLsrSsrEntry, "lsr_ssr_call", kCall},
    {kEventLsrSsrExit, "lsr_ssr_return", kReturn},
    {kEventPortalEntry, "portal_call", kCall},
    {kEventPortalExit, "portal_return", kReturn},
};

// Returns the aliases that kPreamble declares; a sequence uses hex32_t as its element type.
const char* TypeName(CtfType type) {
    switch (type) {
        case T::kString:
            return "string";
        case T::kU8:
            return "uint8_t";
        case T::kU16:
            return "uint16_t";
        case T::kU32:
            return "uint32_t";
        case T::kHex16:
            return "hex16_t";
        case T::kHex32:
        case T::kHex32Sequence:
            return "hex32_t";
    }
    // Reached only for a value outside the enumerators.
    return "uint32_t";
}

// A TSDL string literal.
std::string Quoted(const std::string& text) {
    // Escapes quotes and backslashes and drops bytes below 0x20, so a path with a newline still
    // gives one valid literal; e.g. C:\x becomes "C:\\x".
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    return out + "\"";
}

// Every integer is little-endian with 8-bit alignment, so fields follow each other with no
// padding. The clock counts nanoseconds (freq 1000000000) from the capture start. The packet
// header and context here must match kCtfPacketHeaderBytes and the layout WritePacket writes.
constexpr const char* kPreamble = R"(/* CTF 1.8 */

typealias integer { size = 8; align = 8; signed = false; } := uint8_t;
typealias integer { size = 16; align = 8; signed = false; } := uint16_t;
typealias integer { size = 32; align = 8; signed = false; } := uint32_t;
typealias integer { size = 64; align = 8; signed = false; } := uint64_t;
typealias integer { size = 16; align = 8; signed = false; base = 16; } := hex16_t;
typealias integer { size = 32; align = 8; signed = false; base = 16; } := hex32_t;

trace {
	major = 1;
	minor = 8;
	byte_order = le;
	packet.header := struct {
		uint32_t magic;
		uint32_t stream_id;
	};
};

clock {
	name = capture;
	description = "Time from the start of the capture";
	freq = 1000000000;
	precision = 1;
	offset_s = 0;
	offset = 0;
	absolute = false;
};

typealias integer { size = 64; align = 8; signed = false; map = clock.capture.value; } := capture_clock_t;

stream {
	id = 0;
	packet.context := struct {
		capture_clock_t timestamp_begin;
		capture_clock_t timestamp_end;
		uint64_t content_size;
		uint64_t packet_size;
		uint64_t packet_seq_num;
		uint64_t events_discarded;
	};
	event.header := struct {
		uint16_t id;
		capture_clock_t timestamp;
	};
	event.context := struct {
		uint32_t record;
		hex32_t stamp;
	};
};
)";

}  // namespace

// Linear search over the small table; null for kinds with no class, which the exporter skips.
const CtfEventClass* CtfClassForKind(uint16_t kind) {
    for (const CtfEventClass& c : kClasses) {
        if (c.id == kind)
            return &c;
    }
    return nullptr;
}

// The kernel version is printed as an unsigned number and the capture name goes through Quoted, so
// any path text gives valid TSDL.
std::string CtfMetadata(uint32_t kernelVersion, const std::string& capture) {
    std::string out = kPreamble;
    out += StrFormat(
        "\nenv {\n\tdomain = \"kvo\";\n\ttracer_name = \"kvotool\";\n"
        "\tkernel_version = %u;\n\tcapture = %s;\n};\n",
        kernelVersion, Quoted(capture).c_str());
    for (const CtfEventClass& c : kClasses) {
        out += StrFormat(
            "\nevent {\n\tname = \"%s\";\n\tid = %u;\n\tstream_id = %u;\n"
            "\tfields := struct {\n",
            c.name, c.id, kCtfStreamId);
        // Remembers the previous field's name, so a sequence is declared as e.g. "hex32_t
        // values[value_count];".
        const char* previous = "";
        for (const CtfField& f : c.fields) {
            if (f.type == T::kHex32Sequence) {
                out += StrFormat("\t\t%s %s[%s];\n", TypeName(f.type), f.name, previous);
            } else {
                out += StrFormat("\t\t%s %s;\n", TypeName(f.type), f.name);
            }
            previous = f.name;
        }
        out += "\t};\n};\n";
    }
    return out;
}

}  // namespace kvo
