// libFuzzer target: the scenario script parser and its numbers. Any input either parses
// or is refused with a ParseError that names the file and a line; nothing else may escape.
// Every word of it is also read as a duration and as a whole number: each is taken within
// its range or refused with a ParseError, in time linear in its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "scenario/scenario.h"

namespace {

void check_numbers(const std::string& word)
{
    try {
        const double seconds = scenario::parse_seconds(word);
        if (!(seconds >= 0 && seconds <= scenario::MAX_DURATION_SECONDS))
            std::abort();
    } catch (const scenario::ParseError&) {
    }
    try {
        const long long value = scenario::parse_whole_number(word, 0, 65535, "N");
        if (value < 0 || value > 65535)
            std::abort();
    } catch (const scenario::ParseError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const scenario::Registry commands = scenario::all_commands();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        scenario::parse_script(commands, text, "fuzz.scn");
    } catch (const scenario::ParseError& e) {
        if (std::string(e.what()).rfind("fuzz.scn:", 0) != 0)
            std::abort();
    }
    std::istringstream words(text);
    for (std::string word; words >> word;)
        check_numbers(word);
    return 0;
}
