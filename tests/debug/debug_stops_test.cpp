// Where the board stops for a debugger, on each core: breakpoints before their
// instruction without touching memory and without changing anything the firmware can
// observe; a step with an interrupt due stops at the vector; watches on device
// registers and on RAM stop after the access with its address, width and value.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cores.h"
#include "harness.h"
#include "scenario/scenario.h"

namespace {

// The low five bits of CPSR hold the processor mode: 0x92, IRQ mode with IRQs masked, gives 0x12.
constexpr std::uint32_t MODE_MASK = 0x1f;

// A debugger that records every halt and may act on it before the board runs on.
class ScriptedAgent : public board::DebugAgent {
public:
    // Records the halt and the pc before calling `on_halt`, so `pcs[i]` is where the board stood
    // at `halts[i]` even if the callback then steps the board or changes its state.
    void halted(const board::Halt& halt) override
    {
        halts.push_back(halt);
        pcs.push_back(board_->pc());
        if (on_halt)
            on_halt(halt);
    }
    // The agent asks for no halt through this poll; the stops come from breakpoints, watches,
    // steps and `request_halt`.
    bool halt_wanted() override { return false; }

    // Registers its own address with the board, so the agent must stay in place for as long as the
    // board runs.
    explicit ScriptedAgent(board::Board& board)
        : board_(&board)
    {
        board.set_debug_agent(this);
    }
    std::vector<board::Halt> halts;
    std::vector<std::uint32_t> pcs;
    // May be left empty; a halt is then only recorded.
    std::function<void(const board::Halt&)> on_halt;

private:
    board::Board* board_;
};

class DebugStops : public ::testing::TestWithParam<board::CpuKind> {
protected:
    std::unique_ptr<board::Board> make_board()
    {
        board::BoardConfig config = test::default_config();
        config.cpu = GetParam();
        return std::make_unique<board::Board>(config);
    }
};

// Runs two boards of the same configuration to the same time, with a breakpoint on one only, and
// compares what they did. The sinks are added before either runs, so the UART output is compared
// from the first byte.
TEST_P(DebugStops, BreakpointsStopBeforeTheInstructionAndChangeNothingTheFirmwareSees)
{
    auto plain = make_board();
    auto debugged = make_board();
    std::string plain_uart, debugged_uart;
    plain->uart0().add_sink([&](std::uint8_t byte, board::Cycles) { plain_uart += static_cast<char>(byte); });
    debugged->uart0().add_sink(
        [&](std::uint8_t byte, board::Cycles) { debugged_uart += static_cast<char>(byte); });

    const std::uint32_t isr_tick = debugged->symbol_or_throw("isr_tick");
    // Read before the breakpoint is added, so a breakpoint that patched the instruction in memory
    // would show as a different word at the halt.
    const std::uint32_t code = debugged->read_u32(isr_tick);
    ScriptedAgent agent(*debugged);
    debugged->cpu().debug_points().add_breakpoint(isr_tick);
    agent.on_halt = [&](const board::Halt&) { EXPECT_EQ(debugged->read_u32(isr_tick), code); };

    // Ending half a second after the third tick keeps the expected three stops clear of a tick at
    // the boundary.
    const board::Cycles end = plain->cycles_from_seconds(3.5);
    plain->run_until(end);
    debugged->run_until(end);

    ASSERT_EQ(agent.halts.size(), 3u) << "one stop a second, at each clock tick";
    for (std::size_t i = 0; i < agent.halts.size(); ++i) {
        EXPECT_EQ(agent.halts[i].kind, board::Halt::BREAKPOINT);
        EXPECT_EQ(agent.pcs[i], isr_tick);
    }
    // An instruction counted both when it stops and when it resumes would make this differ by one
    // per halt.
    EXPECT_EQ(debugged->instructions(), plain->instructions());
    EXPECT_EQ(debugged_uart, plain_uart);
    EXPECT_EQ(debugged->lcd().panel(), plain->lcd().panel());
}

TEST_P(DebugStops, AStepWithAnInterruptDueStopsAtTheVectorInIrqMode)
{
    auto board = make_board();
    const char* script = "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\n"
                         "key 1 hold 50ms\n"
                         "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 10s\n"
                         "key 0 hold 50ms\n"
                         "wait 2s\n";
    scenario::Runner runner(*board, board->cycles_from_seconds(60));
    ASSERT_EQ(
        runner.run(scenario::parse_script(scenario::all_commands(), script, "menu.scn"), "menu.scn"), 0);

    // Attached only after the script has run, so that the first recorded halt is the one requested
    // below.
    ScriptedAgent agent(*board);
    std::uint32_t interrupted_pc = 0, mode = 0, link = 0;
    // Works in two halts: the requested one presses the key and asks for a single step, and the
    // halt ending that step reads the mode and link register while the core is still at the
    // vector.
    agent.on_halt = [&](const board::Halt& halt) {
        if (halt.kind == board::Halt::INTERRUPT) {
            interrupted_pc = board->pc();
            board->keypad().press(5); // the keypad line falls: EINT1 is due at once
            board->step_once();
        } else if (halt.kind == board::Halt::STEP) {
            mode = board->cpsr() & MODE_MASK;
            link = board->reg(14);
        }
    };
    board->request_halt({ board::Halt::INTERRUPT });
    board->run_until(board->now() + board->cycles_from_seconds(0.001));

    ASSERT_GE(agent.halts.size(), 2u);
    EXPECT_EQ(agent.halts[1].kind, board::Halt::STEP);
    EXPECT_EQ(agent.pcs[1], board::InterruptController::vector_of(board::Irq::EINT1));
    EXPECT_EQ(mode, board::Cpu::IRQ);
    // IRQ entry sets lr to the address of the next instruction to run, plus 4. Interrupted at
    // 0x0c000100 it is 0x0c000104; had that instruction run first and gone on in sequence, it
    // would be 0x0c000108.
    EXPECT_EQ(link, interrupted_pc + 4) << "the interrupted instruction did not run";
}

TEST_P(DebugStops, WatchesStopAfterTheAccessWithItsAddressWidthAndValue)
{
    struct Case {
        const char* what;
        std::uint32_t address;
        const char* value_symbol; // the value is this symbol's address; nullptr: 0xffffffff
    };
    const Case cases[] = {
        { "INTMSK, a device register: sys_init masks everything", 0x01e0000c, nullptr },
        { "pISR_UNDEF, a RAM word: sys_init installs its trap", 0x0c7fff04, "isr_UNDEF_dummy" },
    };
    for (const Case& c : cases) {
        auto board = make_board();
        ScriptedAgent agent(*board);
        // Device registers lie below RAM and are watched on the bus; RAM words are watched through
        // the core's own debug points.
        if (c.address < board::Board::RAM_BASE)
            board->bus().watches().add_watch(c.address, 4, board::WatchKind::WRITE);
        else
            board->cpu().debug_points().add_watch(c.address, 4, board::WatchKind::WRITE);
        // Stops the run at the first hit, so later writes to the same address add no halts and
        // exactly one is expected.
        agent.on_halt = [&](const board::Halt&) { board->request_stop(); };
        board->run_until(board->cycles_from_seconds(1));

        ASSERT_EQ(agent.halts.size(), 1u) << c.what;
        const board::Halt& halt = agent.halts[0];
        EXPECT_EQ(halt.kind, board::Halt::WATCHPOINT) << c.what;
        ASSERT_TRUE(halt.watch) << c.what;
        EXPECT_EQ(halt.watch->address, c.address) << c.what;
        EXPECT_EQ(halt.watch->width, 4u) << c.what;
        EXPECT_TRUE(halt.watch->write) << c.what;
        EXPECT_EQ(halt.watch->value, c.value_symbol ? board->symbol_or_throw(c.value_symbol) : 0xffffffffu)
            << c.what;
        // Stopped after the store: the core is on in sys_init.
        const std::uint32_t sys_init = board->symbol_or_throw("sys_init");
        EXPECT_GT(agent.pcs[0], sys_init) << c.what;
        EXPECT_LT(agent.pcs[0], sys_init + 0x400) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, DebugStops, ::testing::ValuesIn(test::all_cores()),
    [](const auto& info) { return test::core_name(info.param); });

} // namespace
