// A polling loop on a PWM timer's count, skipped, ends on the same instruction at the same
// time as when every pass runs: when the count runs out (an event), when a bit of it
// changes between events, and when it meets the loop's test only for a moment, shorter
// than a pass, so that a pass may read past it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/trace.h"
#include "board/core/cpu.h"
#include "board/devices/pwm_timers.h"
#include "cores.h"
#include "fake_services.h"

namespace {

using board::Cycles;

constexpr std::uint32_t CODE = 0x0c000000, SVC_IRQ_FIQ_OFF = 0xd3;
enum : std::uint32_t { TCFG0 = 0x00, TCFG1 = 0x04, TCON = 0x08, TCNTB3 = 0x30, TCNTO3 = 0x38 };
constexpr std::uint32_t TIMER3_SHIFT = 16, START = 1, MANUAL_UPDATE = 2, AUTO_RELOAD = 8;

// ldr r3, [r4, #0x38] (TCNTO3, r4 holding the timers' base); one test; a branch back.
constexpr std::uint32_t LDR_R3_TCNTO3 = 0xe5943038;
constexpr std::uint32_t CMP_R3_0 = 0xe3530000, TST_R3_8 = 0xe3130008, CMP_R3_256 = 0xe3530c01;
constexpr std::uint32_t BNE_HEAD = 0x1afffffc, BEQ_HEAD = 0x0afffffc;

struct Case {
    const char* name;
    std::uint32_t test, branch;
    std::uint32_t prescaler, divider_code; // timer 3: MCLK / (prescaler + 1) / 2^(code + 1)
    std::uint16_t count;
    bool auto_reload;
};

struct End {
    Cycles when = 0;
    std::uint64_t instructions = 0;
    std::size_t reads = 0; // of TCNTO3 that ran
    bool returned = false;
};

class TimerPollingSkip : public ::testing::TestWithParam<test::CoreTiming> {
protected:
    End run_loop(const Case& c, bool idle_skip)
    {
        test::FakeServices services;
        board::Trace trace;
        trace.set_recording(true);
        std::unique_ptr<board::Cpu> cpu;
        board::Bus bus(services, trace, [&] { return cpu->access_pc(); });
        board::PwmTimers timers(services);
        bus.attach(timers);
        cpu = board::make_cpu(GetParam().core, services.scheduler(), bus, GetParam().exact);
        cpu->map_ram(CODE, 0x10000);
        cpu->map_mmio(0x01c00000, 0x00400000);
        cpu->set_idle_skip(idle_skip);
        const std::vector<std::uint32_t> code = { LDR_R3_TCNTO3, c.test, c.branch };
        EXPECT_TRUE(cpu->write_memory(CODE, code.data(), code.size() * 4));
        cpu->set_cpsr(SVC_IRQ_FIQ_OFF);
        cpu->set_reg(4, board::PwmTimers::BASE);
        cpu->set_reg(15, CODE);
        cpu->set_call_return(CODE + 4 * code.size());

        timers.write(TCFG0, 4, c.prescaler << 8);
        timers.write(TCFG1, 4, c.divider_code << 12);
        timers.write(TCNTB3, 4, c.count);
        const std::uint32_t reload = c.auto_reload ? AUTO_RELOAD : 0;
        timers.write(TCON, 4, (MANUAL_UPDATE | reload) << TIMER3_SHIFT);
        timers.write(TCON, 4, (START | reload) << TIMER3_SHIFT);

        board::Scheduler& scheduler = services.scheduler();
        const Cycles limit = 2000000;
        End end;
        while (scheduler.now() < limit) {
            scheduler.run_due();
            if (cpu->run(std::min(limit, scheduler.next_time())) == board::CpuStop::CALL_RETURNED) {
                end.returned = true;
                break;
            }
        }
        end.when = scheduler.now();
        end.instructions = cpu->instructions();
        end.reads = trace.recorded().size(); // the set-up wrote to the model directly
        return end;
    }
};

TEST_P(TimerPollingSkip, LoopEndsWhereItDoesPassByPass)
{
    const std::vector<Case> cases = {
        { "count runs out: cmp #0, bne", CMP_R3_0, BNE_HEAD, 255, 3, 100, false },
        // 100 counts down to 95, the first count with bit 3 set, between two events.
        { "bit 3 of the count: tst #8, beq", TST_R3_8, BEQ_HEAD, 255, 3, 100, false },
        // A count every 16 cycles: 256 shows for less than a pass takes, and the reads of
        // later reloads fall elsewhere in it.
        { "a count shown for a moment: cmp #256, bne", CMP_R3_256, BNE_HEAD, 7, 0, 1012, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const End skipped = run_loop(c, true);
        const End executed = run_loop(c, false);
        ASSERT_TRUE(executed.returned) << "the loop ends within the run";
        EXPECT_TRUE(skipped.returned);
        EXPECT_EQ(skipped.when, executed.when);
        EXPECT_EQ(skipped.instructions, executed.instructions);
        EXPECT_GT(executed.reads, 30u) << "the loop went round many times";
        EXPECT_LT(skipped.reads * 10, executed.reads) << "most passes were skipped";
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, TimerPollingSkip, ::testing::ValuesIn(test::all_core_timings()),
    [](const auto& info) { return test::core_timing_name(info.param); });

} // namespace
