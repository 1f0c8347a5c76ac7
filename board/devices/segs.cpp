// The seven-segment latch: its one-register table and the digits its segments show.
#include "segs.h"

namespace board {

namespace {
using S = Segs;
// Segments of each hexadecimal digit as a seven-segment display draws them; 9 may be
// drawn with or without its bottom bar.
constexpr std::uint8_t DIGITS[16] = {
    S::SEG_A | S::SEG_B | S::SEG_C | S::SEG_D | S::SEG_E | S::SEG_F,
    S::SEG_B | S::SEG_C,
    S::SEG_A | S::SEG_B | S::SEG_D | S::SEG_E | S::SEG_G,
    S::SEG_A | S::SEG_B | S::SEG_C | S::SEG_D | S::SEG_G,
    S::SEG_B | S::SEG_C | S::SEG_F | S::SEG_G,
    S::SEG_A | S::SEG_C | S::SEG_D | S::SEG_F | S::SEG_G,
    S::SEG_A | S::SEG_C | S::SEG_D | S::SEG_E | S::SEG_F | S::SEG_G,
    S::SEG_A | S::SEG_B | S::SEG_C,
    S::SEG_A | S::SEG_B | S::SEG_C | S::SEG_D | S::SEG_E | S::SEG_F | S::SEG_G,
    S::SEG_A | S::SEG_B | S::SEG_C | S::SEG_D | S::SEG_F | S::SEG_G,
    S::SEG_A | S::SEG_B | S::SEG_C | S::SEG_E | S::SEG_F | S::SEG_G,
    S::SEG_C | S::SEG_D | S::SEG_E | S::SEG_F | S::SEG_G,
    S::SEG_A | S::SEG_D | S::SEG_E | S::SEG_F,
    S::SEG_B | S::SEG_C | S::SEG_D | S::SEG_E | S::SEG_G,
    S::SEG_A | S::SEG_D | S::SEG_E | S::SEG_F | S::SEG_G,
    S::SEG_A | S::SEG_E | S::SEG_F | S::SEG_G,
};
constexpr std::uint8_t NINE_WITHOUT_BOTTOM = S::SEG_A | S::SEG_B | S::SEG_C | S::SEG_F | S::SEG_G;

// The latch powers up with every segment dark.
constexpr Register REGISTERS[] = { { 0x0, "SEGS", 0xff, 0xff, Access::WRITE_ONLY, 1 } };
} // namespace

Segs::Segs(Services& services)
    : Device(services, "seven-segment latch", BASE, 1)
    , registers_(REGISTERS)
{
}

std::uint32_t Segs::read(std::uint32_t, unsigned)
{
    services().report("SEGS is write-only: a read returns nothing the latch holds");
    return 0xff;
}

void Segs::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    registers_.write(offset, value);
}

std::optional<int> Segs::digit() const
{
    // The decimal point is masked out first: a latch of 0x8f gives lit 0x70, then 0x60, segments b
    // and c, which is 1.
    std::uint8_t segments = lit() & static_cast<std::uint8_t>(~SEG_DP);
    if (segments == NINE_WITHOUT_BOTTOM) {
        return 9;
    }
    for (int d = 0; d < 16; ++d) {
        if (DIGITS[d] == segments) {
            return d;
        }
    }
    // A dark display ends here too, as no digit has an empty pattern.
    return std::nullopt;
}

} // namespace board
