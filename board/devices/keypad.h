// The board's 4x4 keypad (placeholder until the keypad model lands).
#pragma once

#include "../device.h"
#include "../services.h"

namespace board {

class IoPorts;

class Keypad : public Device {
public:
    static constexpr std::uint32_t BASE = 0x06000000;
    Keypad(Services& services, IoPorts& ports) : Device(services, "keypad", BASE, 0x100), ports_(ports) {}
    const char* register_name(std::uint32_t) const override { return nullptr; }
    std::uint32_t read(std::uint32_t, unsigned) override { return 0xff; }
    void write(std::uint32_t, unsigned, std::uint32_t) override {}

    void press(int scancode) { (void)scancode; }
    void release(int scancode) { (void)scancode; }
    void release_all() {}
    bool is_down(int scancode) const { (void)scancode; return false; }

private:
    IoPorts& ports_;
};

}  // namespace board
