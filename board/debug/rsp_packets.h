// The framing of gdb's remote serial protocol: "$data#checksum" packets, the '+' and '-'
// acknowledgements, the interrupt byte 0x03, hex encoding and the '}' escapes of binary
// data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board::debug {

// The largest packet body accepted (the server advertises 0x4000; a little slack for the
// header of a binary write of that size).
constexpr std::size_t MAX_PACKET_BODY = 0x4000 + 64;

struct RspEvent {
    enum Kind {
        PACKET, // a whole packet with a correct checksum; payload holds its body
        BAD_PACKET, // a wrong checksum, a checksum that is not hex, or an over-long body
        INTERRUPT, // 0x03 between packets
        ACK,
        NACK,
    } kind;
    std::string payload;
};

// Turns the bytes a client sends into events. Bytes between packets other than the
// acknowledgements and the interrupt byte are ignored; a '$' inside a packet drops the
// unfinished one and starts anew.
class RspReader {
public:
    void feed(const char* data, std::size_t size, std::vector<RspEvent>& out);

private:
    enum State { IDLE, BODY, CHECKSUM_HIGH, CHECKSUM_LOW };
    State state_ = IDLE;
    std::string body_;
    bool overlong_ = false;
    std::uint8_t sum_ = 0;
    int received_sum_ = 0;
};

// "$payload#cs", with '$', '#', '}' and '*' in the payload escaped.
std::string frame_packet(const std::string& payload);
// Undoes the '}' escapes of a binary packet body; nullopt when it ends inside an escape.
std::optional<std::string> unescape_binary(const std::string& data);

std::string to_hex(const void* data, std::size_t size);
std::string hex_of_text(const std::string& text);
// Decodes pairs of hex digits; nullopt for an odd length or a non-hex digit.
std::optional<std::vector<std::uint8_t>> from_hex(const std::string& text);
// A whole hex number (no sign, at most 8 digits); nullopt otherwise.
std::optional<std::uint32_t> parse_hex_u32(const std::string& text);

} // namespace board::debug
