// Scenario commands: save-state and load-state, the board's whole state in a snapshot file.
#include "board/snapshot.h"
#include "scenario.h"

namespace scenario {

namespace {

const char* const SAVE_USAGE = "save-state FILE";
const char* const LOAD_USAGE = "load-state FILE";

std::string file_argument(const std::vector<Token>& args, const char* usage)
{
    expect_arguments(args, 1, 1, usage);
    if (args[0].text.empty())
        usage_error(usage);
    return args[0].text;
}

Action parse_save_state(const std::vector<Token>& args)
{
    const std::string path = file_argument(args, SAVE_USAGE);
    return [path](Runner& runner) {
        try {
            board::save_snapshot(runner.board(), path);
        } catch (const board::SnapshotError& e) {
            throw InputError(std::string("save-state: ") + e.what());
        }
        return Outcome::ok();
    };
}

// An input like the others, so that a recording replays it; a refused file leaves the
// board as it was.
Action parse_load_state(const std::vector<Token>& args)
{
    const std::string path = file_argument(args, LOAD_USAGE);
    return [path](Runner& runner) {
        board::Board& board = runner.board();
        try {
            board.input("load-state " + path, [&board, path] { board::load_snapshot(board, path); });
        } catch (const board::SnapshotError& e) {
            throw InputError(std::string("load-state: ") + e.what());
        }
        return Outcome::ok();
    };
}

} // namespace

void register_state_commands(Registry& registry)
{
    registry.add("save-state", SAVE_USAGE, parse_save_state);
    registry.add("load-state", LOAD_USAGE, parse_load_state);
}

} // namespace scenario
