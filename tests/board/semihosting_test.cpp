// Semihosting on both cores, in ARM and Thumb state: the writes reach their handles and
// return what the calls return, an operation not served returns -1 and is reported, an
// SWI with another number is the program's own, each exit ends with its status; without
// the option the semihosting SWI is an SWI like any other.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "assembled_image.h"
#include "board/board.h"
#include "cores.h"
#include "harness.h"

namespace {

constexpr std::uint32_t RESULTS = 0x0c0f0000; // the calls' r0, one word each
constexpr std::uint32_t SWI_COUNT = 0x0c0f0010; // SWIs the program's own handler took

enum class State { ARM, THUMB };

// Installs an SWI handler that counts, makes an SWI of its own (number 0x10), then the
// semihosting calls in `state`, each result stored, then `exit` (instructions that end
// it).
std::string program(State state, const std::string& exit)
{
    const bool thumb = state == State::THUMB;
    const std::string swi = thumb ? "svc 0xab" : "svc 0x123456";
    return "    .syntax unified\n    .text\n    .arm\n    .global main\nmain:\n"
           "    ldr r0, =0x0c7fff08\n    ldr r1, =count_swi\n    str r1, [r0]\n"
           "    ldr r3, =calls + "
        + std::string(thumb ? "1" : "0")
        + "\n    bx r3\n"
          "count_swi:\n    push {r0, r1}\n    ldr r0, ="
        + std::to_string(SWI_COUNT)
        + "\n    ldr r1, [r0]\n    add r1, r1, #1\n    str r1, [r0]\n    pop {r0, r1}\n    movs pc, lr\n"
          "    .ltorg\n"
        + (thumb ? "    .thumb\n    .thumb_func\n" : "") + "calls:\n    ldr r2, =" + std::to_string(RESULTS)
        + "\n    svc 0x10\n" + "    movs r0, #3\n    ldr r1, =letter\n    " + swi + "\n" // SYS_WRITEC
        + "    movs r0, #4\n    ldr r1, =text\n    " + swi + "\n" // SYS_WRITE0
        + "    movs r0, #5\n    ldr r1, =to_stderr\n    " + swi + "\n    str r0, [r2]\n" // SYS_WRITE
        + "    movs r0, #5\n    ldr r1, =to_nowhere\n    " + swi + "\n    str r0, [r2, #4]\n"
        + "    movs r0, #0x30\n    " + swi + "\n    str r0, [r2, #8]\n" // not served
        + exit + "\n    b .\n    .align 2\n    .ltorg\n"
        + "    .data\nletter: .byte 'H'\ntext: .asciz \"ello\\n\"\nerr: .ascii \"oops\"\n    .align 2\n"
          "to_stderr: .word 2, err, 4\nto_nowhere: .word 7, err, 3\n"
          "exit_block: .word 0x20026, 42\nerror_block: .word 0x20023, 42\n";
}

struct Ran {
    std::vector<std::pair<int, std::string>> output;
    std::optional<int> status;
    std::vector<std::uint32_t> results;
    std::uint32_t own_swis;
    std::vector<std::string> reports;
};

Ran run(const std::string& source, board::CpuKind core, bool semihosting = true)
{
    board::BoardConfig config;
    config.monitor_elf = test::monitor_elf();
    config.firmware_elf = test::assemble_image(source, "semihosting");
    config.cpu = core;
    config.semihosting = semihosting;
    board::Board board(config);
    Ran ran;
    board::Semihosting* host = board.semihosting();
    if (host)
        host->set_output(
            [&ran](int handle, const std::string& bytes) { ran.output.emplace_back(handle, bytes); });
    board.run_until(board.cycles_from_seconds(0.01), [&] { return host && host->exit_status(); });
    ran.status = host ? host->exit_status() : std::nullopt;
    for (int i = 0; i < 3; ++i)
        ran.results.push_back(board.read_u32(RESULTS + 4 * static_cast<std::uint32_t>(i)));
    ran.own_swis = board.read_u32(SWI_COUNT);
    ran.reports = board.reports();
    return ran;
}

const std::string EXIT_42 = "    movs r0, #0x20\n    ldr r1, =exit_block\n    svc ";

class SemihostingCalls : public ::testing::TestWithParam<board::CpuKind> { };

TEST_P(SemihostingCalls, CallsWriteToTheirHandlesReturnTheirResultsAndLeaveOtherSwisToTheProgram)
{
    for (State state : { State::ARM, State::THUMB }) {
        const std::string swi_number = state == State::THUMB ? "0xab" : "0x123456";
        const Ran ran = run(program(state, EXIT_42 + swi_number), GetParam());
        const char* in = state == State::THUMB ? "Thumb" : "ARM";
        const std::vector<std::pair<int, std::string>> output
            = { { 1, "H" }, { 1, "ello\n" }, { 2, "oops" } };
        EXPECT_EQ(ran.output, output) << in;
        // SYS_WRITE: 0 bytes left unwritten; 3 to a handle that is not open; -1 not served.
        EXPECT_EQ(ran.results, (std::vector<std::uint32_t> { 0, 3, 0xffffffff })) << in;
        EXPECT_EQ(ran.own_swis, 1u) << in;
        EXPECT_EQ(ran.status, 42) << in;
        const std::vector<std::string> reports = {
            "semihosting: SYS_WRITE to handle 7, which is not open (1 is standard output, 2 standard error)",
            "semihosting: operation 0x30 is not served; it returns -1"
        };
        EXPECT_EQ(ran.reports, reports) << in;
    }
}

TEST_P(SemihostingCalls, EachExitEndsTheRunWithItsStatus)
{
    const struct {
        const char* what;
        std::string exit;
        int status;
    } cases[] = {
        { "SYS_EXIT, application exit", "    movs r0, #0x18\n    ldr r1, =0x20026\n    svc 0x123456", 0 },
        { "SYS_EXIT, run-time error", "    movs r0, #0x18\n    ldr r1, =0x20023\n    svc 0x123456", 1 },
        { "SYS_EXIT_EXTENDED, application exit 42", EXIT_42 + "0x123456", 42 },
        { "SYS_EXIT_EXTENDED, run-time error",
            "    movs r0, #0x20\n    ldr r1, =error_block\n    svc 0x123456", 1 },
    };
    for (const auto& c : cases) {
        const Ran ran = run(program(State::ARM, c.exit), GetParam());
        EXPECT_EQ(ran.status, c.status) << c.what;
    }
}

TEST_P(SemihostingCalls, WithoutTheOptionTheSwiIsTheProgramsOwn)
{
    const Ran ran = run(program(State::ARM, EXIT_42 + "0x123456"), GetParam(), false);
    EXPECT_EQ(ran.status, std::nullopt);
    EXPECT_TRUE(ran.output.empty());
    // The handler counted them all, the exit's last, which returns to the loop after it.
    EXPECT_EQ(ran.own_swis, 7u);
}

INSTANTIATE_TEST_SUITE_P(Cores, SemihostingCalls, ::testing::ValuesIn(test::all_cores()),
    [](const auto& info) { return test::core_name(info.param); });

} // namespace
