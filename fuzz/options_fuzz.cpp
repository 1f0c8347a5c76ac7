// libFuzzer target: the command line of s3cev40-sim. The input is its arguments, one a
// line. Any command line is either taken, its numbers inside their ranges, or refused with
// an InputError whose message is a line or two; nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "tools/sim/options.h"

namespace {

std::vector<std::string> arguments(const std::string& text)
{
    std::vector<std::string> words = { "s3cev40-sim" };
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // --help and --version print and end the process: not what is fuzzed here.
        if (line != "--help" && line != "-h" && line.rfind("--help", 0) != 0)
            words.push_back(line);
    }
    return words;
}

void check(const sim::Options& options)
{
    for (const std::string* duration : { &options.max_time, &options.bounce }) {
        if (!duration->empty() && scenario::parse_seconds(*duration) > scenario::MAX_DURATION_SECONDS)
            std::abort();
    }
    if (options.scale < 1 || options.scale > 8)
        std::abort();
    if (options.debug.gdb_port && (*options.debug.gdb_port < 0 || *options.debug.gdb_port > 65535))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words = arguments(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    try {
        if (std::optional<sim::Options> options
            = sim::parse_options(static_cast<int>(words.size()), argv.data()))
            check(*options);
    } catch (const scenario::InputError& e) {
        if (std::string(e.what()).size() > 400)
            std::abort();
    }
    return 0;
}
