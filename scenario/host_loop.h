// Runs the board headless: at full speed, or held to the wall clock (--realtime); between
// slices it serves the host's inputs (serial port, typed commands).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "board/board.h"
#include "frontend/pacer.h"

namespace scenario {

class HostLoop {
public:
    HostLoop(board::Board& board, bool realtime);

    // `poll` is called between slices; `fds` are the descriptors whose input should wake
    // the loop while it waits for the wall clock.
    void add_source(std::function<void()> poll, std::function<std::vector<int>()> fds);
    // Runs the board up to `until` or until `done` returns true; while paused, virtual time
    // stands still and the sources are still served.
    void advance(board::Cycles until, const std::function<bool()>& done = {});
    void set_paused(bool paused);
    bool paused() const { return paused_; }

    // From now on Ctrl-C (SIGINT) or SIGTERM ends the run in order: advance returns and
    // interrupted() says why, so that a recording gets its last wait.
    static void stop_on_interrupt();
    static bool interrupted();

private:
    struct Source {
        std::function<void()> poll;
        std::function<std::vector<int>()> fds;
    };
    void poll_sources();
    void wait_for_input(int timeout_ms);

    board::Board& board_;
    std::unique_ptr<frontend::Pacer> pacer_;
    std::vector<Source> sources_;
    bool paused_ = false;
};

} // namespace scenario
