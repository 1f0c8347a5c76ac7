// The terminal's Ctrl-A keys in a headless run.
#include "terminal_commands.h"

#include <csignal>
#include <cstdio>

#include "frontend/png.h"

namespace scenario {

HeadlessTerminal::HeadlessTerminal(board::Board& board, HostLoop& loop, frontend::TerminalCommands& commands)
    : board_(board)
    , commands_(commands)
    , held_(board)
{
    loop.add_source([this] { held_.release_due(); }, [] { return std::vector<int> {}; });
    commands_.tap = [this](int input) { held_.tap(input); };
    commands_.screenshot = [this] { save_screenshot(); };
    commands_.pause = [&loop] { loop.set_paused(!loop.paused()); };
    commands_.reset = [this] { board_.input("reset", [this] { board_.reset(); }); };
    // As Ctrl-C: a run by hand ends in order (the recording gets its last wait).
    commands_.quit = [] { std::raise(SIGINT); };
}

HeadlessTerminal::~HeadlessTerminal()
{
    commands_ = {};
}

void HeadlessTerminal::save_screenshot()
{
    std::string name = frontend::next_free_capture_name(), error;
    if (frontend::write_panel_png(name, board_.lcd().panel(), error))
        frontend::report_saved(name);
    else
        std::fprintf(stderr, "s3cev40-sim: %s\n", error.c_str());
}

} // namespace scenario
