// --script -: lines read from standard input without blocking while the board runs, each
// parsed and run when it is whole.
#include "typed_script.h"

#include <unistd.h>

#include <cstdio>
#include <deque>

#include "frontend/serial_endpoint.h"

namespace scenario {

namespace {

constexpr const char* FILE_NAME = "-";
constexpr const char* PROMPT = "> ";

// Whole lines from standard input, read without blocking.
class LineSource {
public:
    void poll()
    {
        if (ended_)
            return;
        std::string bytes;
        bool open = frontend::read_stdin_available(bytes);
        for (char c : bytes) {
            if (c == '\n') {
                lines_.push_back(partial_);
                partial_.clear();
            } else {
                partial_ += c;
            }
        }
        if (!open) {
            ended_ = true;
            if (!partial_.empty())
                lines_.push_back(partial_); // a last line without its line feed
        }
    }
    bool has_line() const { return !lines_.empty(); }
    bool ended() const { return ended_ && lines_.empty(); }
    std::string take()
    {
        std::string line = lines_.front();
        lines_.pop_front();
        return line;
    }

private:
    std::deque<std::string> lines_;
    std::string partial_;
    bool ended_ = false;
};

} // namespace

int run_typed_script(Runner& runner, HostLoop& loop, bool interactive)
{
    LineSource source;
    loop.add_source([&] { source.poll(); },
        [&] { return source.ended() ? std::vector<int> {} : std::vector<int> { STDIN_FILENO }; });
    const Registry registry = all_commands();
    board::Board& board = runner.board();
    int number = 0;
    for (;;) {
        if (interactive && !source.has_line()) {
            std::fputs(PROMPT, stderr);
        }
        loop.advance(runner.max_time(), [&] { return source.has_line() || source.ended(); });
        if (!source.has_line())
            return 0; // input ended, or --max-time passed with no command waiting
        Line line;
        try {
            if (!parse_line(registry, source.take(), FILE_NAME, ++number, line))
                continue;
        } catch (const ParseError& e) {
            std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
            if (interactive)
                continue;
            return 2;
        }
        Outcome outcome;
        try {
            outcome = line.action(runner);
        } catch (const InputError& e) { // a file it cannot write, an image it cannot read
            std::fprintf(stderr, "s3cev40-sim: %s: %s\n", where(FILE_NAME, line.number).c_str(), e.what());
            if (interactive)
                continue;
            return 2;
        }
        if (outcome.kind == Outcome::QUIT || HostLoop::interrupted())
            return 0;
        if (outcome.kind == Outcome::FAILED) {
            std::fprintf(stderr, "%s: %s\n", where(FILE_NAME, line.number).c_str(), outcome.message.c_str());
            if (!interactive)
                return 1;
        }
        if (board.now() >= runner.max_time())
            return 0;
    }
}

} // namespace scenario
