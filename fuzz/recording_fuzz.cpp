// libFuzzer target: recordings, which --record writes and --script replays. The input is
// read back as a recording file is (bounded, through the file system), parsed, and run on
// a new board for a few virtual milliseconds: it must pass or fail with a status, or be
// refused naming its line. Its first bytes are also a time that a recording's wait must
// carry exactly: exact_seconds and parse_seconds give back the same clock cycle, for any
// wait below 2^50 cycles (about 4900 hours at 64 MHz; seconds in a double keep every
// cycle up to about twice that).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scenario/board_setup.h"
#include "scenario/recorder.h"
#include "scenario/scenario.h"

namespace {

void check_exact_wait(const board::Board& board, const std::uint8_t* data, std::size_t size)
{
    std::uint64_t cycles = 0;
    std::memcpy(&cycles, data, std::min(size, sizeof cycles));
    cycles %= std::uint64_t { 1 } << 50;
    const std::string wait = scenario::exact_seconds(cycles, board.mclk_hz());
    if (board.cycles_from_seconds(scenario::parse_seconds(wait)) != cycles)
        std::abort();
}

std::string written(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/recording_fuzz_" + std::to_string(getpid()) + ".scn";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

bool names_its_line(const std::string& message, const std::string& file)
{
    return message.rfind(file + ":", 0) == 0 && message.size() < 400;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const scenario::Registry commands = scenario::all_commands();
    static const board::BoardConfig config = scenario::default_board_config();
    // A board of its own for each input: a runner's serial sink stays on its board.
    board::Board board(config);
    check_exact_wait(board, data, size);
    const std::string path = written(data, size);
    std::vector<scenario::Line> lines;
    try {
        lines = scenario::parse_script(commands, scenario::read_script(path), path);
    } catch (const scenario::ParseError& e) {
        if (!names_its_line(e.what(), path))
            std::abort();
        return 0;
    }
    for (const scenario::Line& line : lines) {
        if (line.text.find("screenshot") != std::string::npos
            || line.text.find("save-state") != std::string::npos)
            return 0; // it would write files wherever the input points
    }
    scenario::Runner runner(board, board.now() + board.cycles_from_seconds(0.02));
    try {
        const int status = runner.run(lines, path);
        if (status != 0 && status != 1)
            std::abort();
    } catch (const scenario::InputError& e) {
        if (!names_its_line(e.what(), path))
            std::abort();
    }
    return 0;
}
