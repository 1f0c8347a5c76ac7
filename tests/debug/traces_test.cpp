// The traces with names: --trace-irq lists each exception entry with its source and the
// PC's symbol, and each return with the cycles spent in the handler; --trace-mmio lines
// end with the symbol of the PC that made the access.
#include <gtest/gtest.h>

#include <regex>

#include "sim_process.h"

namespace {

TEST(Traces, ExceptionsAndDeviceAccessesNameTheirCode)
{
    std::string irq = test::temp_file("irq.txt"), mmio = test::temp_file("mmio.txt");
    std::string command = std::string(S3CEV40_SIM) + " --headless --max-time 2.5s --trace-irq " + irq
        + " --trace-mmio " + mmio + " </dev/null >/dev/null 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The clock tick comes once a second (64000000 cycles) while main waits for a key.
    std::string exceptions = test::read_file(irq);
    std::regex entry(
        R"((\d+) enter IRQ BIT_TICK pc 0x0c1[0-9a-f]{5} keypad_wait_any_keydown\+0x[0-9a-f]+\n(\d+) return IRQ BIT_TICK after (\d+)\n)");
    auto first = std::sregex_iterator(exceptions.begin(), exceptions.end(), entry);
    std::vector<std::smatch> ticks(first, std::sregex_iterator());
    ASSERT_EQ(ticks.size(), 2u) << exceptions;
    for (const std::smatch& tick : ticks) {
        unsigned long long entered = std::stoull(tick[1]), returned = std::stoull(tick[2]);
        EXPECT_EQ(entered % 64000000, 0u) << tick.str();
        EXPECT_GT(returned, entered);
        EXPECT_EQ(std::stoull(tick[3]), returned - entered) << tick.str();
    }

    // sys_init's second store masks every interrupt source.
    EXPECT_TRUE(std::regex_search(test::read_file(mmio),
        std::regex(R"(\n\d+ 0x0c1[0-9a-f]{5} INTMSK 4 0xffffffff W sys_init\+0x[0-9a-f]+\n)")));
}

} // namespace
