// The shop's catalogue as the checker knows it: every product's name and its price per
// kilogram in Q10, fruit and vegetables.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace soak {

struct Product {
    const char* name;
    std::uint16_t price;
};

inline constexpr Product FRUITS[]
    = { { "LIMONES", 972 }, { "KIWI", 1996 }, { "PAPAYA", 972 }, { "MANZANAS", 2560 },
          { "PI\xd1"
            "A",
              1280 },
          { "UVAS", 3020 }, { "NARANJAS", 1587 }, { "CEREZAS", 4044 }, { "MANDARINA", 768 }, { "MELON", 563 },
          { "PLATANOS", 2662 }, { "PERAS", 665 }, { "AGUACATES", 4761 } };

inline constexpr Product VEGETABLES[]
    = { { "CEBOLLAS", 972 }, { "PIMIENTO", 2560 }, { "BERENJENA", 2662 }, { "AJO", 1996 }, { "YUCA", 972 },
          { "LECHUGA", 3020 }, { "ZANAHORIA", 1587 }, { "CALABACIN", 1280 }, { "PUERRO", 4044 },
          { "REPOLLO", 768 }, { "BRECOL", 563 }, { "TOMATE", 665 }, { "PEPINO", 1536 }, { "PATATA", 1792 } };

inline constexpr int FRUIT_COUNT = sizeof FRUITS / sizeof FRUITS[0];
inline constexpr int VEGETABLE_COUNT = sizeof VEGETABLES / sizeof VEGETABLES[0];

// The product of that name in either list.
inline std::optional<Product> product_named(const std::string& name)
{
    for (const Product& p : FRUITS) {
        if (name == p.name)
            return p;
    }
    for (const Product& p : VEGETABLES) {
        if (name == p.name)
            return p;
    }
    return std::nullopt;
}

// A Q10 value as the firmware prints it: the integer part, a point and three truncated
// decimals.
inline std::string fix_text(std::uint16_t value)
{
    unsigned thousandths = ((value & 0x3ffu) * 1000u) >> 10;
    char text[16];
    std::snprintf(text, sizeof text, "%u.%03u", static_cast<unsigned>(value >> 10), thousandths);
    return text;
}

} // namespace soak
