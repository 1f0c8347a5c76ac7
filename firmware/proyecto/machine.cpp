// The checkout's state machine: one pass over the current screen per call, redrawing it
// when REFRESCAR asks and acting on at most one pending key.
#include "lcd.h"
#include "proyecto.h"
#include "timers.h"

namespace {

// Screen pictures placed in SDRAM by the loader.
constexpr uint32 MENU = 0x0c210000;
constexpr uint32 FRUTAS1 = 0x0c220000;
constexpr uint32 FRUTAS2 = 0x0c230000;
constexpr uint32 VERDURAS1 = 0x0c250000;
constexpr uint32 VERDURAS2 = 0x0c260000;

constexpr uint8 NUM_TECLAS = 16;

// Tables by scancode, laid out like the keypad (scancode 0 top left, 15 bottom right).
// clang-format off

// What a key does on the menu picture.
constexpr state_t DESTINO_MENU[NUM_TECLAS] = {
    frutas, frutas, verduras,      verduras,
    frutas, frutas, verduras,      verduras,
    frutas, frutas, verduras,      verduras,
    frutas, frutas, configuracion, configuracion,
};

// What a key does on a product page: a slot 0..9, the next page or back to the menu.
constexpr uint8 PAGINA_SIGUIENTE = 0xfe;
constexpr uint8 VOLVER_MENU = 0xfd;
constexpr uint8 ACCION_PAGINA[NUM_TECLAS] = {
    0,           1,           2,                3,
    4,           5,           6,                7,
    VOLVER_MENU, 8,           9,                PAGINA_SIGUIENTE,
    VOLVER_MENU, VOLVER_MENU, PAGINA_SIGUIENTE, PAGINA_SIGUIENTE,
};

// clang-format on
constexpr uint8 PRODUCTOS_POR_PAGINA = 10;

// The two categories share one procedure over these data.
struct Categoria {
    boolean es_fruta; // value of VERDURAS_o_FRUTAS
    uint32 primera_pagina, segunda_pagina;
    const char* const* nombres;
    const ufix16* precios;
    const int* cuenta;
};
constexpr Categoria FRUTAS = { 1, FRUTAS1, FRUTAS2, listaFrutas, precioFrutas, &contadorFrutas };
constexpr Categoria VERDURAS = { 0, VERDURAS1, VERDURAS2, listaVerduras, preciosVerduras, &contadorVerduras };

// Progress dots of the ticket, one cell apart so that each stays visible beside the last.
constexpr uint16 PUNTOS_Y = 200;
constexpr uint16 PUNTO_X[5] = { 200, 216, 232, 248, 264 };
constexpr const char* BLANCOS_CUADRO = "                 ";

void mostrar_imagen(uint32 direccion)
{
    lcd_putWallpaper(reinterpret_cast<const uint8*>(direccion));
}

void mostrar_pagina(const Categoria& c)
{
    lcd_clear();
    mostrar_imagen((PAGINA & 1) ? c.segunda_pagina : c.primera_pagina);
    mostrar_info_cuadro();
}

void estado_menu()
{
    if (REFRESCAR) {
        lcd_clear();
        mostrar_imagen(MENU);
        REFRESCAR = 0;
        PULSADO = 0; // a key pressed before the picture was complete is dropped
        PAGINA = 0;
    }
    if (!PULSADO)
        return;
    uint8 tecla = SCANCODE;
    if (tecla < NUM_TECLAS) {
        if (DESTINO_MENU[tecla] != configuracion)
            PAGINA = 0;
        REFRESCAR = 1;
        STATE = DESTINO_MENU[tecla];
    }
    PULSADO = 0;
}

void dibujar_configuracion()
{
    lcd_clear();
    muestraFecha();
    lcd_puts_x2(5, 20, BLACK, "CONFIGURACION");
    lcd_puts(10, 50, BLACK, "1: Mostrar lista Frutas");
    lcd_puts(10, 80, BLACK, "2: Mostras lista verduras");
    lcd_puts(10, 110, BLACK, "3: Cambiar fecha");
    lcd_puts(10, 140, BLACK, "4: Cambiar hora");
    lcd_puts(10, 190, BLACK, "Para salir pulse cualquier otra tecla");
}

void mostrar_lista(void (*lista)(void))
{
    lcd_clear();
    lista();
    timer3_delay_s(5);
}

// Every key leaves the configuration menu; keys 1 to 4 first do their action.
void estado_configuracion()
{
    if (REFRESCAR) {
        dibujar_configuracion();
        REFRESCAR = 0;
        PULSADO = 0;
    }
    if (!PULSADO)
        return;
    switch (SCANCODE) {
    case 1: mostrar_lista(mostrarListaFrutas); break;
    case 2: mostrar_lista(mostrarListaVerduras); break;
    case 3:
        while (!cambiarFecha()) { }
        break;
    case 4:
        while (!cambiarHora()) { }
        break;
    default: break;
    }
    REFRESCAR = 1;
    STATE = menu;
    PULSADO = 0;
}

void producto_no_valido()
{
    lcd_puts(15, 10, BLACK, BLANCOS_CUADRO);
    lcd_puts(15, 20, BLACK, BLANCOS_CUADRO);
    lcd_puts(15, 30, BLACK, BLANCOS_CUADRO);
    lcd_puts(20, 10, BLACK, "PRODUCTO NO VALIDO");
    lcd_puts(20, 30, BLACK, "ELIJA PRODUCTO");
}

// Five seconds of progress dots; the ticket goes out after the third second.
void imprimir_ticket()
{
    lcd_puts_x2(30, 160, BLACK, "TOTAL:");
    lcd_puts(50, 200, BLACK, "IMPRIMENDO TICKET");
    for (uint8 i = 0; i < 5; ++i) {
        timer3_delay_s(1);
        if (i == 2)
            generar_ticket();
        lcd_puts_x2(PUNTO_X[i], PUNTOS_Y, BLACK, ".");
    }
}

// Shows the product, weighs it and prints the ticket; the next pass shows the first page.
void vender(const Categoria& c)
{
    lcd_clear();
    lcd_puts_x2(50, 7, BLACK, c.nombres[indice_producto]);
    lcd_puts_x2(30, 80, BLACK, "PRECIO:");
    fixToLCD(c.precios[indice_producto], 150, 80, TRUE);
    lcd_puts_x2(260, 80, BLACK, "$");
    while (!PESADO)
        producto_pesado();
    if (PESADO && PESO != 0)
        imprimir_ticket();
    REFRESCAR = 1;
}

void elegir_producto(const Categoria& c, uint8 slot)
{
    indice_producto = static_cast<uint8>(PRODUCTOS_POR_PAGINA * (PAGINA & 1) + slot);
    if (indice_producto >= *c.cuenta)
        producto_no_valido();
    else
        vender(c);
}

void atender_tecla_pagina(const Categoria& c, uint8 accion)
{
    if (accion == PAGINA_SIGUIENTE) {
        PAGINA = static_cast<uint8>(PAGINA + 1);
        mostrar_pagina(c);
    } else if (accion == VOLVER_MENU) {
        REFRESCAR = 1;
        STATE = menu;
    } else {
        elegir_producto(c, accion);
        PESADO = 0;
    }
}

void estado_productos(const Categoria& c)
{
    VERDURAS_o_FRUTAS = c.es_fruta;
    PESADO = 0;
    if (REFRESCAR) {
        PESO = 0;
        PESADO = 0;
        PAGINA = 0;
        mostrar_pagina(c);
        REFRESCAR = 0; // PULSADO stays: a key pressed while the page was drawn is acted on
    }
    if (!PULSADO)
        return;
    if (SCANCODE < NUM_TECLAS)
        atender_tecla_pagina(c, ACCION_PAGINA[SCANCODE]);
    // Consumed only after a key was seen: clearing PULSADO on a pass that found none would
    // lose a key handed over between the test and the write.
    PULSADO = 0;
}

} // namespace

extern "C" {

void mostrar_info_cuadro(void)
{
    lcd_draw_box(5, 5, 200, 50, BLACK, 5);
    lcd_puts(20, 20, BLACK, "ELIJA PRODUCTO");
}

void machine(void)
{
    switch (STATE) {
    case menu: estado_menu(); break;
    case configuracion: estado_configuracion(); break;
    case frutas: estado_productos(FRUTAS); break;
    case verduras: estado_productos(VERDURAS); break;
    }
}
}
