// The product catalogue as stored in the image, and the two price lists as they appear on
// the screen.
#include <gtest/gtest.h>

#include <vector>

#include "harness.h"
#include "screen.h"

namespace {

// Each product pairs the 16-bit value expected in memory with the digits expected on screen, so
// storage and display are checked against the same two vectors. The parameterised fixture runs
// both tests for each Kind, which supplies the firmware symbols and the list routine to call. The
// first test reads the board's memory directly; the second clears the display, calls the routine
// and inspects the frame buffer. The order of the vectors matters, because an index is both the
// slot in memory and the row on screen.
constexpr int SLOTS = 20;

struct Product {
    const char* name;
    // In units of 1/1024 and cut, not rounded, to three decimals: 972 / 1024 = 0.9492 gives "0"
    // and "949".
    std::uint16_t stored;
    const char* integer; // printed price: integer part...
    const char* decimals; // ...and its three decimals
};

// One name is split after \xd1 because a hex escape swallows each hex digit that follows, and the
// next letter, A, is one.
const std::vector<Product> FRUITS = {
    { "LIMONES", 972, "0", "949" },
    { "KIWI", 1996, "1", "949" },
    { "PAPAYA", 972, "0", "949" },
    { "MANZANAS", 2560, "2", "500" },
    { "PI\xd1"
      "A",
        1280, "1", "250" },
    { "UVAS", 3020, "2", "949" },
    { "NARANJAS", 1587, "1", "549" },
    { "CEREZAS", 4044, "3", "949" },
    { "MANDARINA", 768, "0", "750" },
    { "MELON", 563, "0", "549" },
    { "PLATANOS", 2662, "2", "599" },
    { "PERAS", 665, "0", "649" },
    { "AGUACATES", 4761, "4", "649" },
};

const std::vector<Product> VEGETABLES = {
    { "CEBOLLAS", 972, "0", "949" },
    { "PIMIENTO", 2560, "2", "500" },
    { "BERENJENA", 2662, "2", "599" },
    { "AJO", 1996, "1", "949" },
    { "YUCA", 972, "0", "949" },
    { "LECHUGA", 3020, "2", "949" },
    { "ZANAHORIA", 1587, "1", "549" },
    { "CALABACIN", 1280, "1", "250" },
    { "PUERRO", 4044, "3", "949" },
    { "REPOLLO", 768, "0", "750" },
    { "BRECOL", 563, "0", "549" },
    { "TOMATE", 665, "0", "649" },
    { "PEPINO", 1536, "1", "500" },
    { "PATATA", 1792, "1", "750" },
};

struct Kind {
    const char* names;
    const char* prices;
    const char* count;
    const char* list_routine;
    const char* heading;
    const std::vector<Product>* products;
};

const Kind KINDS[] = {
    { "listaFrutas", "precioFrutas", "contadorFrutas", "mostrarListaFrutas", "FRUTAS", &FRUITS },
    { "listaVerduras", "preciosVerduras", "contadorVerduras", "mostrarListaVerduras", "VERDURAS",
        &VEGETABLES },
};

// GoogleTest finds this overload by argument-dependent lookup and prints the heading for a
// parameter instead of its raw bytes.
void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.heading;
}

class Catalogue : public ::testing::TestWithParam<Kind> {
protected:
    test::Harness harness;
};

TEST_P(Catalogue, HoldsTheNamesAndStoredPricesAndNothingBeyondTheCount)
{
    const Kind& kind = GetParam();
    const auto& products = *kind.products;
    board::Board& board = harness.board();
    EXPECT_EQ(board.read_u32(harness.symbol(kind.count)), products.size());
    std::vector<std::uint8_t> prices = board.read_bytes(harness.symbol(kind.prices), 2 * SLOTS);
    for (int i = 0; i < SLOTS; ++i) {
        std::uint32_t pointer = board.read_u32(harness.symbol(kind.names) + 4 * i);
        // The low byte comes first: 972 is held as 0xcc, 0x03 and rebuilt as 0xcc | 0x300.
        std::uint16_t price = static_cast<std::uint16_t>(prices[2 * i] | prices[2 * i + 1] << 8);
        if (i < static_cast<int>(products.size())) {
            // Fatal, so that a null pointer is never passed on to read_string.
            ASSERT_NE(pointer, 0u) << "slot " << i;
            EXPECT_EQ(harness.read_string(pointer), products[i].name) << "slot " << i;
            EXPECT_EQ(price, products[i].stored) << products[i].name;
        } else {
            EXPECT_EQ(pointer, 0u) << "slot " << i << " beyond the count";
            EXPECT_EQ(price, 0u) << "slot " << i << " beyond the count";
        }
    }
}

// One row per product, 15 pixels apart from y 20, name at x 20 and the price's groups at
// x 100, 130, 145, 165 and 185; nothing below the last row.
TEST_P(Catalogue, PriceListShowsEveryProductWithItsPriceAsStored)
{
    const Kind& kind = GetParam();
    const auto& products = *kind.products;
    harness.call("lcd_clear");
    harness.call(kind.list_routine);
    test::Screen screen = test::Screen::frame_buffer(harness);
    EXPECT_TRUE(screen.shows(20, 0, kind.heading));
    EXPECT_TRUE(screen.shows(100, 0, "PRECIO"));
    for (std::size_t i = 0; i < products.size(); ++i) {
        const Product& p = products[i];
        // Cells are 16 pixels high but rows are 15 apart, so the last line of one cell shares its
        // pixels with the first line of the next.
        int y = 20 + 15 * static_cast<int>(i);
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(screen.shows(20, y, p.name));
        EXPECT_TRUE(screen.shows(100, y, p.integer));
        EXPECT_TRUE(screen.shows(130, y, "."));
        EXPECT_TRUE(screen.shows(145, y, std::string(1, p.decimals[0])));
        EXPECT_TRUE(screen.shows(165, y, std::string(1, p.decimals[1])));
        EXPECT_TRUE(screen.shows(185, y, std::string(1, p.decimals[2])));
    }
    // For 13 products the last row starts at y 200 and its cell ends at 215, so the blank area
    // begins at 216.
    int below_last_row = 20 + 15 * static_cast<int>(products.size() - 1) + 16;
    EXPECT_TRUE(screen.blank(0, below_last_row, 319, 239));
}

// The heading becomes the suffix of the test name, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Kinds, Catalogue, ::testing::ValuesIn(KINDS),
    [](const auto& info) { return std::string(info.param.heading); });

} // namespace
