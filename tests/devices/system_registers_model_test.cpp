// SYSCFG and SBUSCON: kept as written, and reported when set to something the model does
// not do.
#include <gtest/gtest.h>

#include "board/devices/system_registers.h"
#include "fake_services.h"

namespace {

TEST(SystemRegisters, SettingsWithoutBehaviourAreReported)
{
    struct Case {
        bool bus; // SBUSCON, else SYSCFG
        std::uint32_t value;
        std::uint32_t reads;
        const char* report; // nullptr: none
    };
    const Case cases[] = {
        { false, 0x0, 0x0, nullptr }, // the firmware's: cache and write buffer off
        { false, 0x1, 0x1, nullptr },
        { false, 0x6, 0x6, "SYSCFG: the cache is not modelled" },
        { false, 0x8, 0x8, "SYSCFG: the write buffer is not modelled" },
        { true, 0x8000001b, 0x80001b1b, nullptr }, // the firmware's; bits 15..8 show the order
        { true, 0x0000001b, 0x00001b1b, "SBUSCON: bus priorities" },
        { true, 0x800000e4, 0x8000e4e4, "SBUSCON: bus priorities" },
    };
    for (const Case& c : cases) {
        test::FakeServices services;
        board::SystemConfiguration syscfg(services);
        board::SystemBus sbuscon(services);
        board::KeptRegisters& reg = c.bus ? static_cast<board::KeptRegisters&>(sbuscon) : syscfg;
        reg.write(0, 4, c.value);
        EXPECT_EQ(reg.read(0, 4), c.reads) << std::hex << c.value;
        if (c.report) {
            EXPECT_TRUE(services.reported(c.report)) << std::hex << c.value;
        } else {
            EXPECT_TRUE(services.reports.empty()) << std::hex << c.value << ": " << services.reports.front();
        }
    }
}

} // namespace
