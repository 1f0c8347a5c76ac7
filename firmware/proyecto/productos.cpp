// The catalogue: names and prices per kilogram (Q10, truncated from two decimals) of the
// fruit and the vegetables, and the two price-list screens of the configuration menu.
#include "lcd.h"
#include "proyecto.h"

// Names and prices are parallel tables; the slots beyond each count are null and 0.
// clang-format off
extern "C" {

const char* const listaFrutas[MAX_PRODUCTOS] = {
    "LIMONES",  "KIWI",     "PAPAYA",    "MANZANAS",  "PI\xd1" "A", // 0..4, 0xD1: N with tilde
    "UVAS",     "NARANJAS", "CEREZAS",   "MANDARINA", "MELON",      // 5..9
    "PLATANOS", "PERAS",    "AGUACATES",                            // 10..12
};
const ufix16 precioFrutas[MAX_PRODUCTOS] = {
    972,  1996, 972,  2560, 1280,
    3020, 1587, 4044, 768,  563,
    2662, 665,  4761,
};
const int contadorFrutas = 13;

const char* const listaVerduras[MAX_PRODUCTOS] = {
    "CEBOLLAS", "PIMIENTO",  "BERENJENA", "AJO",    "YUCA",    // 0..4
    "LECHUGA",  "ZANAHORIA", "CALABACIN", "PUERRO", "REPOLLO", // 5..9
    "BRECOL",   "TOMATE",    "PEPINO",    "PATATA",            // 10..13
};
const ufix16 preciosVerduras[MAX_PRODUCTOS] = {
    972,  2560, 2662, 1996, 972,
    3020, 1587, 1280, 4044, 768,
    563,  665,  1536, 1792,
};
const int contadorVerduras = 14;
}
// clang-format on

namespace {

constexpr uint16 NOMBRE_X = 20, PRECIO_X = 100, CABECERA_Y = 0, PRIMERA_FILA_Y = 20, ALTO_FILA = 15;

// One row per product up to the count; the slots beyond it are never read.
void mostrar_lista(const char* cabecera, const char* const* nombres, const ufix16* precios, int cuenta)
{
    lcd_puts(NOMBRE_X, CABECERA_Y, BLACK, cabecera);
    lcd_puts(PRECIO_X, CABECERA_Y, BLACK, "PRECIO");
    for (int i = 0; i < cuenta; ++i) {
        uint16 y = static_cast<uint16>(PRIMERA_FILA_Y + ALTO_FILA * i);
        lcd_puts(NOMBRE_X, y, BLACK, nombres[i]);
        fixToLCD(precios[i], PRECIO_X, y, FALSE);
    }
}

} // namespace

extern "C" {

void mostrarListaFrutas(void)
{
    mostrar_lista("FRUTAS", listaFrutas, precioFrutas, contadorFrutas);
}

void mostrarListaVerduras(void)
{
    mostrar_lista("VERDURAS", listaVerduras, preciosVerduras, contadorVerduras);
}
}
