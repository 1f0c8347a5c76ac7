// The terminal side of serial port 0 may speak UTF-8 while the firmware speaks ISO-8859-1:
// text is converted at the host end so that the firmware always sees its own bytes.
#pragma once

#include <string>

namespace frontend {

enum class Charset { LATIN1, UTF8 };

// UTF-8 when the locale's character set is, else ISO-8859-1.
Charset charset_from_locale();

// ISO-8859-1 bytes as UTF-8: bytes from 0x80 up become two-byte sequences.
std::string utf8_from_latin1(const std::string& latin1);

// UTF-8 as ISO-8859-1, fed in pieces as they arrive: a sequence split between two pieces
// is completed by the next one. Characters beyond U+00FF become '?'; bytes that are not
// UTF-8 pass unchanged.
class Utf8ToLatin1 {
public:
    std::string feed(const std::string& utf8);

private:
    std::string pending_; // the start of a sequence still waiting for its last bytes
};

} // namespace frontend
