/*
 * Converts serial text between UTF-8 and ISO-8859-1. One direction works byte by byte and keeps no
 * state; Utf8ToLatin1 carries an unfinished sequence from one feed to the next, so each stream
 * needs its own object.
 */
#include "serial_charset.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace frontend {

namespace {

// Length of the UTF-8 sequence that `lead` starts, or 0 when it starts none.
std::size_t sequence_length(unsigned char lead)
{
    // 0xc0 and 0xc1 could only start overlong forms, and bytes above 0xf4 would pass U+10FFFF.
    if (lead >= 0xc2 && lead <= 0xdf)
        return 2;
    if (lead >= 0xe0 && lead <= 0xef)
        return 3;
    if (lead >= 0xf0 && lead <= 0xf4)
        return 4;
    return 0;
}

bool continuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80;
}

} // namespace

Charset charset_from_locale()
{
    // Adopts the environment's locale; until then nl_langinfo would describe the "C" locale.
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0 ? Charset::UTF8 : Charset::LATIN1;
}

std::string utf8_from_latin1(const std::string& latin1)
{
    std::string out;
    out.reserve(latin1.size());
    for (unsigned char c : latin1) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The top two bits go into the lead byte, the low six into the second: 0xe9 becomes c3
            // a9.
            out += static_cast<char>(0xc0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }
    return out;
}

std::string Utf8ToLatin1::feed(const std::string& utf8)
{
    std::string in = pending_ + utf8;
    pending_.clear();
    std::string out;
    std::size_t i = 0;
    while (i < in.size()) {
        unsigned char lead = static_cast<unsigned char>(in[i]);
        std::size_t length = sequence_length(lead);
        if (length == 0) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t have = 1;
        while (
            have < length && i + have < in.size() && continuation(static_cast<unsigned char>(in[i + have])))
            ++have;
        // Cut short by the end of the input, not by a wrong byte, so at most three bytes wait for
        // the next feed.
        if (have < length && i + have == in.size()) {
            pending_ = in.substr(i);
            break;
        }
        if (have < length) {
            out += static_cast<char>(lead); // a broken sequence: its bytes go on as they are
            ++i;
            continue;
        }
        // c3 a9 gives 0x03 << 6 | 0x29 = 0xe9.
        if (length == 2 && lead <= 0xc3) { // U+0080..U+00FF
            out += static_cast<char>((lead & 0x1f) << 6 | (static_cast<unsigned char>(in[i + 1]) & 0x3f));
        } else {
            out += '?';
        }
        i += length;
    }
    return out;
}

} // namespace frontend
