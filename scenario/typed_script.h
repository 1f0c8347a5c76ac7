// --script -: scenario commands read from standard input as they come, each run when it
// arrives while the board runs on in real time.
#pragma once

#include "host_loop.h"
#include "scenario.h"

namespace scenario {

// Runs until standard input ends, `quit` or --max-time. Typed at a terminal
// (`interactive`), a malformed line, a failed one or one whose input the run cannot use
// (a screenshot it cannot write) is reported with its line number and the next one read;
// from a pipe it ends the run as in a script file (2 malformed or unusable, 1 failed).
int run_typed_script(Runner& runner, HostLoop& loop, bool interactive);

} // namespace scenario
