// The exit statuses of s3cev40-sim: 0 the run ended well, 1 an expectation of its script
// failed (the script runner's status), and the three below.
#pragma once

namespace sim {

constexpr int EXIT_OK = 0;
// A bad command line, or a file, image, port or core the run cannot use.
constexpr int EXIT_USAGE = 2;
// Anything else that went wrong.
constexpr int EXIT_INTERNAL = 3;
// A headless run that --stop-on-fault ended.
constexpr int EXIT_FAULT = 4;

} // namespace sim
