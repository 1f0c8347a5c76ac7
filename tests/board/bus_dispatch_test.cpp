// The bus finds the device register at an address through its block table: devices that
// share a 4 KB block, a device over several blocks, the bytes before a device's base and
// past its end in a block it covers, and an area no device touches.
#include <gtest/gtest.h>

#include "board/bus/bus.h"
#include "fake_services.h"

namespace {

// A device with a register at every offset of its window.
class Window : public board::Device {
public:
    Window(board::Services& services, std::string name, std::uint32_t base, std::uint32_t size)
        : Device(services, std::move(name), base, size)
    {
    }
    const char* register_name(std::uint32_t) const override { return "REG"; }
    std::uint32_t read(std::uint32_t offset, unsigned) override { return offset; }
    void write(std::uint32_t, unsigned, std::uint32_t) override { }
    void reset() override { }
    void save_state(board::StateWriter&) const override { }
    void load_state(board::StateReader&) override { }
};

TEST(BusDispatch, EachAddressReachesTheDeviceThatHoldsIt)
{
    test::FakeServices services;
    board::Trace trace;
    board::Bus bus(services, trace, [] { return 0u; });
    Window low(services, "low", 0x01d00100, 0x40); // shares its block with `high`
    Window high(services, "high", 0x01d00800, 0x100);
    Window wide(services, "wide", 0x01e00800, 0x2000); // three blocks, ends mid-block
    for (Window* w : { &low, &high, &wide })
        bus.attach(*w);

    struct Case {
        std::uint32_t address;
        const Window* device; // nullptr: no device
        std::uint32_t offset;
    };
    const Case cases[] = {
        { 0x01d00000, nullptr, 0 }, // in the shared block, before both
        { 0x01d00100, &low, 0 },
        { 0x01d0013c, &low, 0x3c },
        { 0x01d00140, nullptr, 0 }, // past low's end
        { 0x01d00800, &high, 0 },
        { 0x01d008ff, &high, 0xff },
        { 0x01d00900, nullptr, 0 },
        { 0x01e007fc, nullptr, 0 }, // wide's first block, before its base
        { 0x01e00800, &wide, 0 },
        { 0x01e01800, &wide, 0x1000 }, // a block in the middle
        { 0x01e027fc, &wide, 0x1ffc },
        { 0x01e02800, nullptr, 0 }, // wide's last block, past its end
        { 0x01d01000, nullptr, 0 }, // the next block, which no device covers
        { 0x0c000000, nullptr, 0 }, // an area with no device at all
        { 0xfffffffc, nullptr, 0 },
    };
    for (const Case& c : cases) {
        std::uint32_t offset = 0xdead;
        board::Device* found = bus.device_at(c.address, offset);
        EXPECT_EQ(found, c.device) << std::hex << c.address;
        if (c.device) {
            EXPECT_EQ(offset, c.offset) << std::hex << c.address;
            EXPECT_EQ(bus.read(c.address, 4), c.offset) << std::hex << c.address;
        }
    }
    EXPECT_TRUE(services.reports.empty());
    bus.read(0x01d00140, 4);
    EXPECT_EQ(services.reports.size(), 1u) << "an access past a device's end is reported";
}

} // namespace
