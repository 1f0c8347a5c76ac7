// The gdb monitor commands that drive the board as a person or a script does: keys,
// buttons, serial text, screenshots and snapshots, in the scenario scripts' syntax and meaning. gdb
// sends them while it holds the board: an input is stamped at the current virtual time,
// and a key or button held for a while is let go when that much virtual time has passed
// after the board runs again.
#pragma once

#include <memory>

#include "board/board.h"
#include "board/debug/gdb_server.h"
#include "scenario/scenario.h"

namespace sim {

class InputMonitorCommands {
public:
    InputMonitorCommands(board::Board& board, board::debug::GdbServer& server);

private:
    // The scenario command `name` with these arguments, parsed by the scenario's parser and
    // run at once; a failure is thrown as its message.
    void run_now(const std::string& name, const std::vector<scenario::Token>& args);
    // key and button: pressed now and released by an event `hold` after now.
    std::string press_for_a_while(const std::string& name, const std::string& arguments);
    // The virtual time and the instructions run, for the replies of save and load.
    std::string when() const;

    board::Board& board_;
    scenario::Registry registry_;
    scenario::Runner runner_; // the board of the scenario commands' actions
};

} // namespace sim
