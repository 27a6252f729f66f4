/*
 * Encodes event fields little-endian into a reusable byte vector. The writer gathers whole events
 * into a packet body, and WritePacket writes the header and context in front of that body.
 */
#include "viewer/export/ctf_stream.h"

#include <array>

#include "viewer/export/ctf_layout.h"
#include "viewer/platform/byte_order.h"

namespace kvo {

void CtfEventBytes::U16(uint16_t v) {
    uint8_t b[2];
    StoreLe16(b, v);
    bytes_.insert(bytes_.end(), b, b + 2);
}

void CtfEventBytes::U32(uint32_t v) {
    uint8_t b[4];
    StoreLe32(b, v);
    bytes_.insert(bytes_.end(), b, b + 4);
}

// Low word first, which keeps the 64-bit value little-endian.
void CtfEventBytes::U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
}

// An embedded NUL would end the CTF string early, and the bytes after it would be read as the next
// fields, so the text is cut there.
void CtfEventBytes::String(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
}

CtfStreamWriter::CtfStreamWriter(BufferedFile& file) : file_(file) {
    body_.reserve(kPacketBytes);
}

void CtfStreamWriter::Add(uint64_t timestamp, std::span<const uint8_t> event) {
    // A packet is closed before an event that would push it past kPacketBytes; an event larger
    // than a whole packet still goes into an empty one.
    if (!body_.empty() && kCtfPacketHeaderBytes + body_.size() + event.size() > kPacketBytes)
        WritePacket();
    if (body_.empty())
        first_ = timestamp;
    last_ = timestamp;
    body_.insert(body_.end(), event.begin(), event.end());
}

void CtfStreamWriter::Finish() {
    if (!body_.empty())
        WritePacket();
}

void CtfStreamWriter::WritePacket() {
    // Sizes are in bits: e.g. 56 header bytes plus a 1000-byte body give 8448.
    const uint64_t bits = (kCtfPacketHeaderBytes + body_.size()) * 8;
    std::array<uint8_t, kCtfPacketHeaderBytes> head{};
    uint8_t* p = head.data();
    const auto put64 = [&p](uint64_t v) {
        StoreLe32(p, static_cast<uint32_t>(v));
        StoreLe32(p + 4, static_cast<uint32_t>(v >> 32));
        p += 8;
    };
    StoreLe32(p, kCtfMagic);
    StoreLe32(p + 4, kCtfStreamId);
    p += 8;
    put64(first_);
    put64(last_);
    put64(bits);  // content size
    put64(bits);  // packet size: no padding after the content
    put64(sequence_++);
    put64(0);  // events discarded
    file_.Write(head.data(), head.size());
    file_.Write(body_.data(), body_.size());
    body_.clear();
}

}  // namespace kvo
