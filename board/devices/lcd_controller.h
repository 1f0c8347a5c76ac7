// LCD controller (placeholder until the LCD model lands: every access is reported).
#pragma once

#include <array>
#include <cstdint>

#include "../device.h"
#include "../services.h"

namespace board {

class LcdController : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01f00000;
    static constexpr int WIDTH = 320;
    static constexpr int HEIGHT = 240;
    // Grey level 0 (white) to 15 (black) of every panel pixel, row by row.
    using Frame = std::array<std::uint8_t, WIDTH * HEIGHT>;

    explicit LcdController(Services& services) : Device(services, "LCD controller", BASE, 0x48) {}
    const char* register_name(std::uint32_t) const override { return nullptr; }
    std::uint32_t read(std::uint32_t, unsigned) override { return 0; }
    void write(std::uint32_t, unsigned, std::uint32_t) override {}

    // The panel as last scanned; all 0 (white) while video output is off.
    const Frame& panel() const { return panel_; }
    // Counts the frames whose content differed from the one before.
    std::uint64_t panel_version() const { return 0; }

private:
    Frame panel_{};
};

}  // namespace board
