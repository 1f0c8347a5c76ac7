// The JUnit XML report of --junit.
#include "junit_report.h"

#include "board/util/xml_text.h"

#include <cstdio>

namespace scenario {

namespace {

// The length of the UTF-8 sequence that starts text[at], or 0 when none does.
std::size_t utf8_length(const std::string& text, std::size_t at)
{
    // Through unsigned char, since a plain char may be signed and 0xc2 would then compare as
    // negative.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // Bytes 0x80 to 0xbf only continue a sequence, 0xc0 and 0xc1 could only start overlong forms,
    // and 0xf5 upwards would pass U+10FFFF; all of them give 0.
    std::size_t length = lead < 0x80  ? 1
        : lead >= 0xc2 && lead < 0xe0 ? 2
        : lead >= 0xe0 && lead < 0xf0 ? 3
        : lead >= 0xf0 && lead < 0xf5 ? 4
                                      : 0;
    // Tested before the following bytes are read, so a sequence cut off by the end of the text
    // gives 0.
    if (length == 0 || at + length > text.size())
        return 0;
    // A continuation byte has the top bits 10: 0xa9 & 0xc0 is 0x80, while a letter such as 0x41
    // gives 0x40 and ends the check.
    for (std::size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
    // Overlong forms and surrogates are not UTF-8.
    if ((lead == 0xe0 && byte(at + 1) < 0xa0) || (lead == 0xed && byte(at + 1) >= 0xa0)
        || (lead == 0xf0 && byte(at + 1) < 0x90) || (lead == 0xf4 && byte(at + 1) >= 0x90))
        return 0;
    return length;
}

std::string escaped_ascii(char c)
{
    if (const char* entity = board::xml_entity(c))
        return entity;
    switch (c) {
    case '\'': return "&apos;";
    case '\n': return "&#10;"; // kept in an attribute, where a bare line feed reads as a space
    case '\t': return "&#9;";
    default: break;
    }
    // XML 1.0 cannot carry most control characters, even as references, so they become visible
    // text: an escape byte comes out as the four characters \x1b.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
        return hex;
    }
    return std::string(1, c);
}

std::string testcase_xml(const std::string& image, const ScriptResult& result)
{
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", result.seconds);
    std::string xml = "    <testcase name=\"" + xml_escaped(result.script) + "\" classname=\""
        + xml_escaped(image) + "\" file=\"" + xml_escaped(result.script) + "\" time=\"" + seconds + "\"";
    // A pass needs no child element. A skipped script goes on whatever its status, and the skip is
    // tested first below.
    if (result.status == 0 && !result.skipped)
        return xml + "/>\n";
    const std::string message = xml_escaped(result.message);
    const std::string status = std::to_string(result.status);
    xml += ">\n";
    if (result.skipped)
        xml += "      <skipped message=\"" + message + "\"/>\n";
    else if (result.status == 1)
        xml += "      <failure message=\"" + message + "\" type=\"expectation\">" + message + "</failure>\n";
    else
        xml += "      <error message=\"" + message + "\" type=\"exit status " + status + "\">" + message
            + "</error>\n";
    return xml + "    </testcase>\n";
}

} // namespace

std::string xml_escaped(const std::string& text)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8_length(text, at);
        if (length == 0) {
            out += "\xef\xbf\xbd"; // U+FFFD
            // Only one byte is skipped, so good text after a bad byte survives: 0xe2 followed by
            // "(" gives U+FFFD and then "(".
            ++at;
        } else if (length == 1) {
            out += escaped_ascii(text[at++]);
        } else {
            out += text.substr(at, length);
            at += length;
        }
    }
    return out;
}

std::string junit_xml(const std::string& image, const std::vector<ScriptResult>& results)
{
    int failures = 0, errors = 0, skipped = 0;
    double seconds = 0;
    std::string cases;
    for (const ScriptResult& result : results) {
        // The flags add as 0 or 1, and a skipped result is kept out of the other two counts. These
        // tests must stay in step with the branches of testcase_xml, or the totals will disagree
        // with the elements.
        skipped += result.skipped;
        failures += !result.skipped && result.status == 1;
        errors += !result.skipped && result.status > 1;
        seconds += result.seconds;
        cases += testcase_xml(image, result);
    }
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    // There is a single suite, so the same counts and name serve both the outer and the inner
    // element.
    const std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\""
        + std::to_string(failures) + "\" errors=\"" + std::to_string(errors) + "\" skipped=\""
        + std::to_string(skipped) + "\" time=\"" + time + "\"";
    const std::string name = "s3cev40-sim " + xml_escaped(image);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"" + name + "\" " + counts
        + ">\n  <testsuite name=\"" + name + "\" " + counts + ">\n" + cases
        + "  </testsuite>\n</testsuites>\n";
}

} // namespace scenario
