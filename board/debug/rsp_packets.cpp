/*
 * Turns the debugger's byte stream into events, and replies into checksummed packets. The reader
 * keeps its state between calls, so a packet may arrive split over several reads, or several
 * packets in one. It hands a body on still escaped; unescape_binary is a separate step for the
 * caller, since the checksum covers the bytes as sent. The hex helpers keep no state.
 */
#include "rsp_packets.h"

#include "board/util/hex_digit.h"

namespace board::debug {

namespace {

constexpr char DIGITS[] = "0123456789abcdef";

} // namespace

void RspReader::feed(const char* data, std::size_t size, std::vector<RspEvent>& out)
{
    for (std::size_t i = 0; i < size; ++i) {
        char c = data[i];
        // Within the two checksum characters a '$' does not restart: it counts as a digit that is
        // not hex, and the packet ends as BAD_PACKET. Elsewhere it starts afresh, and an
        // unfinished body goes without an event.
        if (c == '$' && state_ != CHECKSUM_HIGH && state_ != CHECKSUM_LOW) {
            state_ = BODY;
            body_.clear();
            overlong_ = false;
            sum_ = 0;
            continue;
        }
        switch (state_) {
        case IDLE:
            if (c == 0x03)
                out.push_back({ RspEvent::INTERRUPT, {} });
            else if (c == '+')
                out.push_back({ RspEvent::ACK, {} });
            else if (c == '-')
                out.push_back({ RspEvent::NACK, {} });
            break;
        case BODY:
            if (c == '#') {
                state_ = CHECKSUM_HIGH;
                break;
            }
            // Bytes past MAX_PACKET_BODY are summed but not stored, so memory stays bounded while
            // the reader keeps in step up to the '#'.
            sum_ = static_cast<std::uint8_t>(sum_ + static_cast<std::uint8_t>(c));
            if (body_.size() < MAX_PACKET_BODY)
                body_ += c;
            else
                overlong_ = true;
            break;
        case CHECKSUM_HIGH:
            // -1 marks a digit that is not hex; the second character is still consumed before the
            // packet is judged, so it is not taken for an acknowledgement.
            received_sum_ = hex_digit_value(c) < 0 ? -1 : hex_digit_value(c) << 4;
            state_ = CHECKSUM_LOW;
            break;
        case CHECKSUM_LOW: {
            bool good = received_sum_ >= 0 && hex_digit_value(c) >= 0
                && (received_sum_ | hex_digit_value(c)) == sum_;
            if (good && !overlong_)
                out.push_back({ RspEvent::PACKET, std::move(body_) });
            else
                out.push_back({ RspEvent::BAD_PACKET, {} });
            // A moved-from string has unspecified content, hence the clear on both paths.
            body_.clear();
            state_ = IDLE;
            break;
        }
        }
    }
}

std::string frame_packet(const std::string& payload)
{
    std::string out = "$";
    std::uint8_t sum = 0;
    for (char c : payload) {
        if (c == '$' || c == '#' || c == '}' || c == '*') {
            out += '}';
            // The checksum covers the escaped form: the payload "#" goes out as 0x7d 0x03, with
            // the sum 0x80.
            sum = static_cast<std::uint8_t>(sum + '}');
            c = static_cast<char>(c ^ 0x20);
        }
        out += c;
        sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    }
    out += '#';
    out += DIGITS[sum >> 4];
    out += DIGITS[sum & 0xf];
    return out;
}

std::optional<std::string> unescape_binary(const std::string& data)
{
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '}') {
            out += data[i];
            continue;
        }
        if (++i == data.size())
            return std::nullopt;
        out += static_cast<char>(data[i] ^ 0x20);
    }
    return out;
}

std::string to_hex(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string out;
    out.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i) {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 0xf];
    }
    return out;
}

std::string hex_of_text(const std::string& text)
{
    return to_hex(text.data(), text.size());
}

std::optional<std::vector<std::uint8_t>> from_hex(const std::string& text)
{
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int high = hex_digit_value(text[i]), low = hex_digit_value(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return out;
}

std::optional<std::uint32_t> parse_hex_u32(const std::string& text)
{
    // Eight digits fill 32 bits, so the shift below loses none. Empty text is refused here, while
    // from_hex turns it into an empty vector.
    if (text.empty() || text.size() > 8)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = hex_digit_value(c);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

} // namespace board::debug
