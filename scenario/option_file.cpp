// The files the options have a run write, opened and closed with a message naming the
// option, and the --uart-log writer.
#include "option_file.h"

#include "scenario.h"

namespace scenario {

OptionFile::OptionFile(std::string option, const std::string& path)
    : option_(std::move(option))
{
    if (!file_.open(path))
        throw InputError(option_ + ": " + file_.error());
}

void OptionFile::finish()
{
    if (!file_.close())
        throw InputError(option_ + ": " + file_.error());
}

void log_uart(board::Board& board, board::OutputFile& file)
{
    board.uart0().add_sink([&file](std::uint8_t byte, board::Cycles) {
        file.put(static_cast<char>(byte));
        file.flush();
    });
}

} // namespace scenario
