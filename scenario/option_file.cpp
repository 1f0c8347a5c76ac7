// The files the options have a run write, opened and closed with a message naming the
// option, and the --uart-log writer.
#include "option_file.h"

#include "scenario.h"

namespace scenario {

// The file is opened here, so a path that cannot be written stops the run before any firmware
// executes. Both messages start with the stored option name.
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

std::string script_name(const std::string& script)
{
    // The directory is cut off before the dot is looked for, so a dot in a directory name is never
    // taken for an extension.
    const std::size_t slash = script.rfind('/');
    const std::string file = slash == std::string::npos ? script : script.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    // Only the last extension goes: "a.b.scn" gives "a.b", while ".scn" stays whole.
    return dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
}

std::string per_script_path(const std::string& path, const std::string& script)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.rfind('.');
    // In "out.d/log" the dot belongs to the directory and in "out/.log" it starts the name, so
    // both get the script's name at their end.
    const bool has_extension = dot != std::string::npos && dot > name_start;
    const std::size_t cut = has_extension ? dot : path.size();
    return path.substr(0, cut) + "." + script_name(script) + path.substr(cut);
}

void log_uart(board::Board& board, board::OutputFile& file)
{
    // The sink keeps a reference to the file, which must outlive the board's sending.
    board.uart0().add_sink([&file](std::uint8_t byte, board::Cycles) {
        file.put(static_cast<char>(byte));
        file.flush();
    });
}

} // namespace scenario
