// libFuzzer target: the scenario script parser. Any input either parses or is refused
// with a ParseError that names the file and a line; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "scenario/scenario.h"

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
    return 0;
}
