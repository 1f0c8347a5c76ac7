// The board's seven-segment digit: a byte-wide write-only latch, one bit per segment,
// active low (bit 7 a, 6 b, 5 c, 4 decimal point, 3 d, 2 e, 1 g, 0 f).
#pragma once

#include <cstdint>
#include <optional>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class Segs : public Device {
public:
    static constexpr std::uint32_t BASE = 0x02140000;
    enum Segment : std::uint8_t {
        SEG_A = 1u << 7,
        SEG_B = 1u << 6,
        SEG_C = 1u << 5,
        SEG_DP = 1u << 4,
        SEG_D = 1u << 3,
        SEG_E = 1u << 2,
        SEG_G = 1u << 1,
        SEG_F = 1u << 0,
    };

    explicit Segs(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override { registers_.reset(); }
    void save_state(StateWriter& out) const override { registers_.save_state(out); }
    void load_state(StateReader& in) override { registers_.load_state(in); }

    std::uint8_t latch() const { return static_cast<std::uint8_t>(registers_[0]); }
    // The lit segments as a set of Segment bits (a 1 for each lit one).
    std::uint8_t lit() const { return static_cast<std::uint8_t>(~latch()); }
    bool dark() const { return lit() == 0; }
    // The hexadecimal digit 0..15 that the lit segments show, ignoring the decimal point;
    // nullopt when they show no digit.
    std::optional<int> digit() const;

private:
    RegisterFile<1> registers_;
};

} // namespace board
