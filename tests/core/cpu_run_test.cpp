// Where a core's run ends and where the next one resumes, on small programs in RAM: a run
// stopped at a block reached by a direct branch resumes there (not by running the branch
// again), and an asserted interrupt line ends the run after the instruction that lets it
// through (an MSR that clears the mask bit, a store that unmasks a pending source).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/trace.h"
#include "board/core/cpu.h"
#include "cores.h"
#include "fake_services.h"

namespace {

constexpr std::uint32_t BASE = 0x0c000000;
constexpr std::uint32_t SVC_IRQ_FIQ_OFF = 0xd3, SVC_FIQ_OFF = 0x53;
constexpr std::uint32_t INTMSK = 0x01e0000c;
constexpr std::uint32_t MOV_R0_0 = 0xe3a00000, ADD_R0_1 = 0xe2800001;
constexpr std::uint32_t BRANCH_NEXT = 0xeaffffff; // b to the next instruction
constexpr std::uint32_t BRANCH_BACK_FIVE = 0xeafffffb; // b to four instructions before
constexpr std::uint32_t BRANCH_SELF = 0xeafffffe; // b .
constexpr std::uint32_t MSR_CPSR_C = 0xe321f000; // msr cpsr_c, #imm8

std::uint32_t mov_r0(std::uint32_t value)
{
    return MOV_R0_0 | value;
}

// Interrupt outputs go to the core, as the board wires them.
class WiredServices : public test::FakeServices {
public:
    void interrupt_lines(bool irq, bool fiq) override
    {
        FakeServices::interrupt_lines(irq, fiq);
        if (cpu)
            cpu->set_interrupt_lines(irq, fiq);
    }
    board::Cpu* cpu = nullptr;
};

class CoreRun : public ::testing::TestWithParam<test::CoreTiming> {
protected:
    void SetUp() override
    {
        cpu_ = board::make_cpu(GetParam().core, services.scheduler(), bus_, GetParam().exact);
        services.cpu = cpu_.get();
        bus_.attach(services.intc());
        cpu_->map_ram(BASE, 0x10000);
        cpu_->map_mmio(0x01c00000, 0x00400000);
        cpu_->set_idle_skip(false);
    }

    void load(const std::vector<std::uint32_t>& code, std::uint32_t cpsr)
    {
        ASSERT_TRUE(cpu_->write_memory(BASE, code.data(), code.size() * 4));
        cpu_->set_cpsr(cpsr);
        cpu_->set_reg(15, BASE);
    }
    board::Cycles now() { return services.scheduler().now(); }
    board::Cpu& cpu() { return *cpu_; }

    WiredServices services;

private:
    board::Trace trace_;
    board::Bus bus_ { services, trace_, [this] { return cpu_->access_pc(); } };
    std::unique_ptr<board::Cpu> cpu_;
};

// mov r0, #0; a: add r0, r0, #1; b b; b: add r0, r0, #1; b a. Every stop leaves PC at
// the next instruction to run, so the count of instructions follows from r0 and PC: a
// restart that runs a branch again counts one more.
TEST_P(CoreRun, RunStoppedAfterADirectBranchResumesAtItsTarget)
{
    load({ MOV_R0_0, ADD_R0_1, BRANCH_NEXT, ADD_R0_1, BRANCH_BACK_FIVE }, SVC_IRQ_FIQ_OFF);
    for (int run = 0; run < 60; ++run) {
        cpu().run(now() + 1 + (run % 5) * 10);
        const std::uint32_t pc = cpu().reg(15), adds = cpu().reg(0);
        const std::uint64_t done = cpu().instructions();
        if (pc == BASE + 4 || pc == BASE + 12) {
            ASSERT_EQ(done, 1 + 2 * std::uint64_t { adds }) << "run " << run << " stopped at an add";
        } else {
            ASSERT_TRUE(pc == BASE + 8 || pc == BASE + 16) << "run " << run << " pc " << std::hex << pc;
            ASSERT_EQ(done, 2 * std::uint64_t { adds }) << "run " << run << " stopped at a branch";
        }
    }
    EXPECT_GE(cpu().reg(0), 20u) << "the runs made progress";
}

// mov r0, #1; mov r0, #2; msr cpsr_c, #mode; mov r0, #3; mov r0, #4; b . from SVC with
// IRQ and FIQ masked and a line asserted (or none).
TEST_P(CoreRun, AssertedLineEndsTheRunAfterTheMsrThatUnmasksIt)
{
    struct Case {
        bool irq, fiq;
        std::uint32_t new_mode;
        bool stops;
    };
    const Case cases[] = {
        { true, false, SVC_FIQ_OFF, true }, // I cleared
        { false, true, 0x93, true }, // F cleared, I kept
        { true, false, 0x93, false }, // F cleared: the IRQ stays masked
        { false, false, SVC_FIQ_OFF, false }, // nothing asserted
    };
    const std::uint32_t after_msr = BASE + 12, branch = BASE + 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
            << "irq " << c.irq << " fiq " << c.fiq << " mode 0x" << std::hex << c.new_mode);
        load({ mov_r0(1), mov_r0(2), MSR_CPSR_C | c.new_mode, mov_r0(3), mov_r0(4), BRANCH_SELF },
            SVC_IRQ_FIQ_OFF);
        cpu().set_interrupt_lines(c.irq, c.fiq);
        const std::uint64_t before = cpu().instructions();
        cpu().run(now() + 1000 * board::CYCLES_PER_INSTRUCTION);
        const std::uint64_t ran = cpu().instructions() - before;
        if (!c.stops) {
            EXPECT_GT(ran, 500u) << "ran to the limit";
        } else if (GetParam().exact) {
            EXPECT_EQ(cpu().reg(15), after_msr);
            EXPECT_EQ(ran, 3u);
            EXPECT_EQ(cpu().reg(0), 2u);
        } else {
            // At the first block boundary after the MSR.
            EXPECT_TRUE(cpu().reg(15) == after_msr || cpu().reg(15) == branch) << std::hex << cpu().reg(15);
            EXPECT_LE(ran, 6u);
        }
        cpu().set_interrupt_lines(false, false);
    }
}

// With IRQs enabled in CPSR and timer 0 pending but masked, a store that clears its mask
// bit asserts IRQ in the middle of the run: the run ends right after the store.
// ldr r1, =INTMSK; ldr r2, =mask; str r2, [r1]; mov r0, #3; mov r0, #4; b .
TEST_P(CoreRun, StoreThatUnmasksAPendingSourceEndsTheRun)
{
    const std::uint32_t unmask_timer0 = 0x07ffffff & ~((1u << 26) | (1u << 13));
    load({ 0xe59f1010, 0xe59f2010, 0xe5812000, mov_r0(3), mov_r0(4), BRANCH_SELF, INTMSK, unmask_timer0 },
        SVC_FIQ_OFF);
    services.intc().write(0x00, 4, 0x1); // INTCON: vectored IRQ on, FIQ off
    services.intc().request(board::Irq::TIMER0);
    ASSERT_FALSE(services.irq_line) << "masked in INTMSK";
    cpu().run(now() + 1000 * board::CYCLES_PER_INSTRUCTION);
    EXPECT_TRUE(services.irq_line);
    if (GetParam().exact) {
        EXPECT_EQ(cpu().reg(15), BASE + 12);
        EXPECT_EQ(cpu().instructions(), 3u);
    } else {
        EXPECT_LE(cpu().instructions(), 6u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, CoreRun, ::testing::ValuesIn(test::all_core_timings()),
    [](const auto& info) { return test::core_timing_name(info.param); });

} // namespace
