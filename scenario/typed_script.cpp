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

// Whole lines from standard input, read without blocking. What waits to be run is kept to
// MAX_SCRIPT_BYTES: beyond it standard input is left unread until lines are taken, and a
// line longer than that is kept cut (one byte past the bound, which parse_line refuses).
class LineSource {
public:
    void poll()
    {
        if (ended_ || full())
            return;
        std::string bytes;
        bool open = frontend::read_stdin_available(bytes);
        for (char c : bytes) {
            if (c == '\n') {
                push(std::move(partial_));
                partial_.clear();
            } else if (partial_.size() <= MAX_SCRIPT_BYTES) {
                partial_ += c;
            }
        }
        if (!open) {
            ended_ = true;
            if (!partial_.empty())
                push(std::move(partial_)); // a last line without its line feed
        }
    }
    // Standard input while more may be read.
    std::vector<int> wait_fds() const
    {
        return ended_ || full() ? std::vector<int> {} : std::vector<int> { STDIN_FILENO };
    }
    bool has_line() const { return !lines_.empty(); }
    bool ended() const { return ended_ && lines_.empty(); }
    std::string take()
    {
        std::string line = std::move(lines_.front());
        lines_.pop_front();
        waiting_ -= line.size();
        return line;
    }

private:
    bool full() const { return waiting_ > MAX_SCRIPT_BYTES; }
    void push(std::string line)
    {
        waiting_ += line.size();
        lines_.push_back(std::move(line));
    }

    std::deque<std::string> lines_;
    std::size_t waiting_ = 0; // the bytes of lines_
    std::string partial_;
    bool ended_ = false;
};

} // namespace

int run_typed_script(Runner& runner, HostLoop& loop, bool interactive)
{
    LineSource source;
    loop.add_source([&] { source.poll(); }, [&] { return source.wait_fds(); });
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
