// SYSCFG, NCACHBE0/1 and the cache's tag and LRU RAM: what each setting makes of the cache
// and the write buffer, and the settings the model keeps without doing reported; SBUSCON
// kept as written and reported when set to something the model does not do.
#include <gtest/gtest.h>

#include "board/devices/system_registers.h"
#include "fake_services.h"

namespace {

using board::CacheMode;
using board::SystemConfiguration;

TEST(SystemRegisters, SyscfgSetsTheCacheModeAndTheWriteBuffer)
{
    struct Case {
        std::uint32_t value;
        std::uint32_t reads;
        CacheMode mode;
        bool write_buffer;
        const char* report; // nullptr: none
    };
    const Case cases[] = {
        { 0x0, 0x0, CacheMode::SRAM, false, nullptr }, // the firmware's: cache and write buffer off
        { 0x1, 0x1, CacheMode::SRAM, false, nullptr }, // the reset value: stall enable kept
        { 0x2, 0x2, CacheMode::HALF, false, nullptr }, { 0x6, 0x6, CacheMode::FULL, false, nullptr },
        { 0xe, 0xe, CacheMode::FULL, true, nullptr }, { 0x8, 0x8, CacheMode::SRAM, true, nullptr },
        { 0x4, 0x4, CacheMode::SRAM, false, "SYSCFG: cache mode 10 is reserved" },
        { 0x16, 0x16, CacheMode::FULL, false,
            "SYSCFG: RSE (bit 4) and DA (bits 6..5) are kept, not modelled" },
        { 0x60, 0x60, CacheMode::SRAM, false, "SYSCFG: RSE (bit 4) and DA (bits 6..5)" },
        { 0xffffff86, 0x06, CacheMode::FULL, false, nullptr }, // bits above 6 hold nothing
    };
    for (const Case& c : cases) {
        test::FakeServices services;
        SystemConfiguration syscfg(services);
        syscfg.write(SystemConfiguration::SYSCFG, 4, c.value);
        EXPECT_EQ(syscfg.read(SystemConfiguration::SYSCFG, 4), c.reads) << std::hex << c.value;
        EXPECT_EQ(syscfg.cache().mode(), c.mode) << std::hex << c.value;
        EXPECT_EQ(syscfg.cache().write_buffer(), c.write_buffer) << std::hex << c.value;
        EXPECT_EQ(syscfg.cache().active(), c.mode != CacheMode::SRAM || c.write_buffer)
            << std::hex << c.value;
        if (c.report) {
            EXPECT_TRUE(services.reported(c.report)) << std::hex << c.value;
        } else {
            EXPECT_TRUE(services.reports.empty()) << std::hex << c.value << ": " << services.reports.front();
        }
        syscfg.reset();
        EXPECT_EQ(syscfg.read(SystemConfiguration::SYSCFG, 4), 0x1u);
        EXPECT_FALSE(syscfg.cache().active()) << "after a reset: cache and write buffer off";
    }
}

TEST(SystemRegisters, TheNonCacheableRegionsRunFromStartUpToEndIn4KbUnits)
{
    test::FakeServices services;
    SystemConfiguration syscfg(services);
    // NCACHBE0: 0x0c100000 up to 0x0c102000; NCACHBE1: 0x00001000 up to 0x00002000.
    syscfg.write(SystemConfiguration::NCACHBE0, 4, 0xc102u << 16 | 0xc100u);
    syscfg.write(SystemConfiguration::NCACHBE1, 4, 0x00002u << 16 | 0x00001u);
    EXPECT_EQ(syscfg.read(SystemConfiguration::NCACHBE0, 4), 0xc102c100u);
    struct Case {
        std::uint32_t address;
        bool cacheable;
    };
    const Case cases[] = {
        { 0x0c0fffff, true },
        { 0x0c100000, false },
        { 0x0c101ffc, false },
        { 0x0c102000, true },
        { 0x00000ffc, true },
        { 0x00001000, false },
        { 0x00002000, true },
        { 0x0c000000, true }, // SDRAM, ROM: cacheable by default
        { 0x00000000, true },
        { 0x01c00000, false }, // the chip's registers, never
        { 0x01ffffff, false },
        { 0x02000000, true },
        { 0x10000000, false }, // the internal SRAM and the cache's own windows, never
        { 0x10004000, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(syscfg.cache().cacheable(c.address), c.cacheable) << std::hex << c.address;
    EXPECT_TRUE(services.reports.empty());
    // An end below the start: no region.
    syscfg.write(SystemConfiguration::NCACHBE0, 4, 0xc100u << 16 | 0xc102u);
    EXPECT_TRUE(syscfg.cache().cacheable(0x0c101000));
    EXPECT_TRUE(services.reported("NCACHBE0: end below start"));
    syscfg.reset();
    EXPECT_TRUE(syscfg.cache().cacheable(0x00001000)) << "after a reset: no region";
}

TEST(SystemRegisters, WritingTheLruRamFlushesItsSet)
{
    test::FakeServices services;
    SystemConfiguration syscfg(services);
    board::CacheTagRam tags(services, syscfg.cache());
    board::CacheModel& cache = syscfg.cache();
    syscfg.write(SystemConfiguration::SYSCFG, 4, 0x6);
    const board::AccessCost memory;
    for (std::uint32_t address : { 0x0c000000u, 0x0c000010u, 0x0c000800u })
        cache.read(address, 4, false, memory);
    // Set 0 holds 0x0c000000 and 0x0c000800, set 1 0x0c000010.
    tags.write(board::CacheTagRam::LRU_OFFSET, 4, 0);
    EXPECT_FALSE(cache.holds(0x0c000000));
    EXPECT_FALSE(cache.holds(0x0c000800));
    EXPECT_TRUE(cache.holds(0x0c000010)) << "another set's lines stay";
    EXPECT_TRUE(services.reports.empty());
    tags.write(board::CacheTagRam::LRU_OFFSET + 0x10, 4, 0x1234);
    EXPECT_FALSE(cache.holds(0x0c000010));
    EXPECT_TRUE(services.reported("the LRU RAM's bits are not modelled"));
    // The tag RAM has no layout in the model: reported both ways, and no line changes.
    cache.read(0x0c000020, 4, false, memory);
    tags.write(0x20, 4, 0);
    EXPECT_TRUE(cache.holds(0x0c000020));
    EXPECT_TRUE(services.reported("writing the tag RAM is not modelled"));
    EXPECT_EQ(tags.read(0x20, 4), 0u);
    EXPECT_TRUE(services.reported("reading the tag RAM is not modelled"));
    EXPECT_STREQ(tags.register_name(0x1800), "TAG3");
    EXPECT_STREQ(tags.register_name(0x27f0), "LRU");
    EXPECT_EQ(tags.register_name(0x2800), nullptr);
}

TEST(SystemRegisters, SbusconSettingsWithoutBehaviourAreReported)
{
    struct Case {
        std::uint32_t value;
        std::uint32_t reads;
        const char* report; // nullptr: none
    };
    const Case cases[] = {
        { 0x8000001b, 0x80001b1b, nullptr }, // the firmware's; bits 15..8 show the order
        { 0x0000001b, 0x00001b1b, "SBUSCON: bus priorities" },
        { 0x800000e4, 0x8000e4e4, "SBUSCON: bus priorities" },
    };
    for (const Case& c : cases) {
        test::FakeServices services;
        board::SystemBus sbuscon(services);
        sbuscon.write(0, 4, c.value);
        EXPECT_EQ(sbuscon.read(0, 4), c.reads) << std::hex << c.value;
        if (c.report) {
            EXPECT_TRUE(services.reported(c.report)) << std::hex << c.value;
        } else {
            EXPECT_TRUE(services.reports.empty()) << std::hex << c.value << ": " << services.reports.front();
        }
    }
}

} // namespace
