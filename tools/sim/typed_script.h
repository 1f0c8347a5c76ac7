// --script -: scenario commands read from standard input as they come, each run when it
// arrives while the board runs on in real time.
#pragma once

#include "host_loop.h"
#include "scenario.h"

namespace scenario {

// Runs until standard input ends, `quit` or --max-time. Typed at a terminal
// (`interactive`), a bad or failed line is reported and the next one read; from a pipe it
// ends the run as in a script file (2 malformed, 1 failed).
int run_typed_script(Runner& runner, HostLoop& loop, bool interactive);

} // namespace scenario
