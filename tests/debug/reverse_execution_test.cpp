// Reverse execution on the board itself, without gdb: going back and forward again ends
// on the very state the live run reached (registers, clock, every byte of SDRAM), with
// the inputs of the live run replayed where they came.
#include <gtest/gtest.h>

#include <vector>

#include "assembled_image.h"
#include "board/debug/reverse_execution.h"
#include "harness.h"

namespace {

struct Fingerprint {
    std::vector<std::uint32_t> regs;
    board::Cycles time = 0;
    std::uint64_t instructions = 0;
    std::vector<std::uint8_t> sdram;
    bool operator==(const Fingerprint& other) const
    {
        return regs == other.regs && time == other.time && instructions == other.instructions
            && sdram == other.sdram;
    }
};

Fingerprint fingerprint(board::Board& board)
{
    Fingerprint f;
    for (int n = 0; n < 16; ++n)
        f.regs.push_back(board.reg(n));
    f.regs.push_back(board.cpsr());
    f.time = board.now();
    f.instructions = board.instructions();
    f.sdram = board.read_bytes(board::Board::RAM_BASE, board::Board::RAM_SIZE);
    return f;
}

void key(board::Board& board, int scancode, bool down)
{
    board.input("key", [&board, scancode, down] {
        if (down)
            board.keypad().press(scancode);
        else
            board.keypad().release(scancode);
    });
}

class ReverseExecutionTest : public ::testing::Test {
protected:
    // Boots to the start screen, where key 1 chooses the default start, and presses it.
    void SetUp() override
    {
        reverse.set_recording(true);
        h.run_for_ms(1500);
        key(board, 1, true);
        h.run_for_ms(120);
        key(board, 1, false);
        h.run_for_ms(1500);
        live = fingerprint(board);
    }
    test::Harness h;
    board::Board& board = h.board();
    board::debug::ReverseExecution reverse { board, std::size_t { 64 } << 20,
        board.cycles_from_seconds(0.5) };
    Fingerprint live;
};

TEST_F(ReverseExecutionTest, BackToTheStartAndForwardAgainEndsOnTheLiveState)
{
    EXPECT_EQ(reverse.continue_back().kind, board::Halt::HISTORY_START);
    EXPECT_LT(board.now(), board.cycles_from_seconds(0.5)) << "back before the key";
    EXPECT_TRUE(reverse.in_past());
    EXPECT_FALSE(reverse.replay_forward(false).has_value()) << "no breakpoint on the way";
    EXPECT_FALSE(reverse.in_past());
    EXPECT_TRUE(fingerprint(board) == live);
}

TEST_F(ReverseExecutionTest, StepsBackAndForwardRetraceTheInstructions)
{
    std::vector<Fingerprint> back;
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(reverse.step_back().kind, board::Halt::STEP);
        back.push_back(fingerprint(board));
        EXPECT_EQ(back.back().instructions, live.instructions - 1 - static_cast<std::uint64_t>(n));
    }
    for (int n = 1; n >= 0; --n) {
        ASSERT_TRUE(reverse.replay_forward(true).has_value());
        EXPECT_TRUE(fingerprint(board) == back[static_cast<std::size_t>(n)]) << "step forward to " << n;
    }
    // The last step forward ends on the newest point, a step like the others (the live
    // run takes only the steps after it): gdb's stepi from one back lands where it was.
    const auto last = reverse.replay_forward(true);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->kind, board::Halt::STEP);
    EXPECT_TRUE(fingerprint(board) == live);
    EXPECT_FALSE(reverse.in_past());
}

TEST_F(ReverseExecutionTest, AnInputInThePastStartsANewFuture)
{
    reverse.step_back();
    reverse.step_back();
    key(board, 2, true);
    EXPECT_FALSE(reverse.in_past()) << "the old future is forgotten";
    EXPECT_EQ(reverse.step_back().kind, board::Halt::STEP);
    EXPECT_EQ(board.instructions(), live.instructions - 3);
    EXPECT_FALSE(board.keypad().is_down(2)) << "back before the new key";
}

TEST_F(ReverseExecutionTest, TheHostsOwnEventRunsOnceAfterGoingBackAndForward)
{
    // As gdb's monitor schedules a key's release: an event of the host, in no checkpoint.
    int runs = 0;
    board.scheduler().after(h.ms(50), [&runs] { ++runs; });
    reverse.step_back();
    reverse.continue_back();
    EXPECT_FALSE(reverse.replay_forward(false).has_value());
    h.run_for_ms(100);
    EXPECT_EQ(runs, 1);
}

// Steps the board live as gdb's stepi does, keeping the state after each step.
class Stepper final : public board::DebugAgent {
public:
    Stepper(board::Board& board, board::debug::ReverseExecution& reverse, int steps)
        : board_(board)
        , reverse_(reverse)
        , steps_(steps)
    {
    }
    void halted(const board::Halt&) override
    {
        reverse_.halted_live();
        states.push_back(fingerprint(board_));
        if (static_cast<int>(states.size()) <= steps_)
            board_.step_once();
        else
            board_.request_stop();
    }
    bool halt_wanted() override { return false; }
    std::vector<Fingerprint> states;

private:
    board::Board& board_;
    board::debug::ReverseExecution& reverse_;
    int steps_;
};

TEST(ReverseExecution, StepsBackAcrossAnInterruptEntryRetraceTheLiveSteps)
{
    constexpr int STEPS = 40;
    // When the first interrupt after half a second comes (the clock's tick), on a board
    // run once to find out.
    board::Cycles irq = 0;
    {
        test::Harness h;
        h.run_for_ms(1500);
        for (const auto& [when, vector] : h.board().exceptions())
            if (when > h.ms(500) && vector != 0 && irq == 0)
                irq = when;
    }
    ASSERT_NE(irq, 0u);
    test::Harness h;
    board::Board& board = h.board();
    board::debug::ReverseExecution reverse(board, std::size_t { 64 } << 20, board.cycles_from_seconds(0.5));
    reverse.set_recording(true);
    board.run_until(irq - 22 * STEPS / 2);
    Stepper stepper(board, reverse, STEPS);
    board.set_debug_agent(&stepper);
    board.request_halt({ board::Halt::INTERRUPT });
    const std::size_t exceptions_before = board.exceptions().size();
    board.run_until(board::NEVER);
    ASSERT_EQ(stepper.states.size(), static_cast<std::size_t>(STEPS + 1));
    EXPECT_GT(board.exceptions().size(), exceptions_before) << "the steps crossed no interrupt entry";
    for (int n = STEPS - 1; n >= 0; --n) {
        EXPECT_EQ(reverse.step_back().kind, board::Halt::STEP);
        EXPECT_TRUE(fingerprint(board) == stepper.states[static_cast<std::size_t>(n)])
            << "back to step " << n;
    }
    board.set_debug_agent(nullptr);
}

// A program that writes a line through semihosting every pass of a loop: going back over
// its writes and forward again prints nothing twice, and the writes after the newest point
// are printed as they happen.
TEST(ReverseExecutionSemihosting, ThePastRunAgainPrintsNothingTwice)
{
    board::BoardConfig config;
    config.monitor_elf = test::monitor_elf();
    config.semihosting = true;
    config.firmware_elf = test::assemble_image(R"(
    .syntax unified
    .text
    .global main
main:
1:  movs r0, #4
    ldr r1, =line
    svc 0x123456
    ldr r2, =2000
2:  subs r2, r2, #1
    bne 2b
    b 1b
    .ltorg
    .data
line: .asciz "tick\n"
)",
        "semihosting_loop");
    board::Board board(config);
    std::string printed;
    board.semihosting()->set_output([&printed](int, const std::string& bytes) { printed += bytes; });
    board::debug::ReverseExecution reverse { board, std::size_t { 64 } << 20,
        board.cycles_from_seconds(0.002) };
    reverse.set_recording(true);
    board.run_until(board.cycles_from_seconds(0.02));
    reverse.halted_live();
    const std::string live = printed;
    ASSERT_GT(live.size(), 5 * std::string("tick\n").size());
    EXPECT_EQ(reverse.continue_back().kind, board::Halt::HISTORY_START);
    EXPECT_FALSE(reverse.replay_forward(false).has_value());
    EXPECT_EQ(printed, live) << "the past's writes printed again";
    board.run_until(board.now() + board.cycles_from_seconds(0.005));
    EXPECT_GT(printed.size(), live.size()) << "the live run's writes are printed";
}

} // namespace
