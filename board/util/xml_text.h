// The escaping of text written into XML and SVG, for the flame graph, the SVD file and the JUnit report.
#pragma once

#include <string>

namespace board {

// The entity of a character that cannot stand as itself in XML text or in a double-quoted attribute;
// nullptr for any other character.
inline const char* xml_entity(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return nullptr;
    }
}

// text with &, <, > and " replaced by their entities.
inline std::string xml_text(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (const char* entity = xml_entity(c))
            out += entity;
        else
            out += c;
    }
    return out;
}

} // namespace board
