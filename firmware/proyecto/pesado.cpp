// Weighing step and sales ticket.
#include "lcd.h"
#include "proyecto.h"
#include "rtc.h"
#include "scaleEmulator.h"
#include "timers.h"
#include "uart.h"

namespace {

constexpr char TICKET_RULE[] = "--------------------------------- ";
constexpr char TICKET_TITLE[] = "-----.........TICKET........----- ";
constexpr char TICKET_CIF[] = "-----......CIF:4720561K.....----- ";
constexpr char TICKET_SHOP[] = "-----........TORV.SL........----- ";
constexpr char TICKET_THANKS[] = "-----.GRACIAS POR SU VISITA.----- ";
// One blank and ten more between the date and the time.
constexpr char TICKET_DATE_GAP[] = " "
                                   "          ";

// 33 visible characters and a closing blank; sizeof also counts the NUL, hence the - 1 in the
// checks.
constexpr unsigned TICKET_FRAME_WIDTH = 34;
static_assert(sizeof TICKET_RULE - 1 == TICKET_FRAME_WIDTH, "ticket frame line width");
static_assert(sizeof TICKET_TITLE - 1 == TICKET_FRAME_WIDTH, "ticket frame line width");
static_assert(sizeof TICKET_CIF - 1 == TICKET_FRAME_WIDTH, "ticket frame line width");
static_assert(sizeof TICKET_SHOP - 1 == TICKET_FRAME_WIDTH, "ticket frame line width");
static_assert(sizeof TICKET_THANKS - 1 == TICKET_FRAME_WIDTH, "ticket frame line width");
static_assert(sizeof TICKET_DATE_GAP - 1 == 11, "eleven blanks between date and time");

constexpr uint16 WEIGHT_X = 150;
constexpr uint16 WEIGHT_Y = 120;
constexpr uint16 TOTAL_X = 150;
constexpr uint16 TOTAL_Y = 160;
constexpr uint16 READING_INTERVAL_MS = 500;

} // namespace

extern "C" {

// Blocks until the weight settles. Readings of 0, 512, 700 and 700 end it at the fourth, after
// about 2 s: the first equals the starting 0 but is rejected as an empty scale. The caller must
// have cleared PESADO, as estado_productos does, or the loop is skipped and PESO stays 0.
void producto_pesado(void)
{
    ufix16 weight = 0;
    // Starting both at 0 means the first non-zero reading always counts as a change, so one
    // reading alone can never settle.
    ufix16 lastweight = 0;
    PESO = 0;
    fixToLCD(0, WEIGHT_X, WEIGHT_Y, TRUE);
    lcd_puts_x2(30, WEIGHT_Y, BLACK, "PESO:");
    while (PESADO == 0) {
        timer3_delay_ms(READING_INTERVAL_MS);
        lastweight = weight;
        weight = scale_getWeight();
        PESO = weight;
        if (weight != lastweight) {
            fixToLCD(weight, WEIGHT_X, WEIGHT_Y, TRUE);
        }
        // Settled: two equal readings 500 ms apart, and goods on the scale.
        if (weight == lastweight && PESO != 0) {
            fixToLCD(weight, WEIGHT_X, WEIGHT_Y, TRUE);
            lcd_puts_x2(250, WEIGHT_Y, BLACK, "KG");
            // Set last, once PESO holds the settled weight, because it ends both this loop and the
            // one in vender, which then tests PESO.
            PESADO = 1;
        }
    }
}

static void enviarLinea(const char* texto)
{
    uart0_puts(texto);
    uart0_putchar('\n');
}

// uart0_putint does not pad, so 9:05:03 goes out as 9:5:3.
static void enviarFechaHora(const rtc_time_t* rtc_time)
{
    uart0_putint(rtc_time->mday);
    uart0_putchar('/');
    uart0_putint(rtc_time->mon);
    uart0_putchar('/');
    uart0_putint(rtc_time->year);
    uart0_puts(TICKET_DATE_GAP);
    uart0_putint(rtc_time->hour);
    uart0_putchar(':');
    uart0_putint(rtc_time->min);
    uart0_putchar(':');
    uart0_putint(rtc_time->sec);
    uart0_putchar('\n');
}

// Weight and price are Q10: 512 and 2304 print as 0.500kg X 2.250 $.
static void enviarProducto(const char* nombre, ufix16 peso, ufix16 precio)
{
    uart0_puts(nombre);
    uart0_puts(": Peso:");
    fixToUart0(peso);
    uart0_puts("kg");
    uart0_puts(" X ");
    fixToUart0(precio);
    uart0_puts(" $\n");
}

static void enviarTotal(ufix16 total)
{
    uart0_puts("TOTAL.............. ");
    fixToUart0(total);
    uart0_puts(" $\n");
}

// Takes the total ready-made, so the paper shows the same figure as the LCD.
static void enviarTicket(
    const rtc_time_t* rtc_time, const char* nombre, ufix16 peso, ufix16 precio, ufix16 total)
{
    enviarLinea(TICKET_RULE);
    enviarLinea(TICKET_TITLE);
    enviarLinea(TICKET_CIF);
    enviarLinea(TICKET_SHOP);
    enviarFechaHora(rtc_time);
    enviarLinea("");
    enviarProducto(nombre, peso, precio);
    enviarLinea("");
    enviarLinea("");
    enviarTotal(total);
    enviarLinea("");
    enviarLinea("");
    enviarLinea(TICKET_THANKS);
}

// price x weight >> 10 without rounding, kept in 16 bits. Unsigned 32-bit arithmetic
// gives the same low 16 bits as a signed product and never overflows.
static ufix16 calcularTotal(ufix16 precio, ufix16 peso)
{
    // Two Q10 factors give a Q20 product, and the shift brings it back to Q10: 2304 * 512 >> 10 =
    // 1152, or 1.125.
    return (ufix16)(((uint32)precio * (uint32)peso) >> Q);
}

// Relies on elegir_producto having checked indice_producto against the category's count, since the
// tables are indexed here without a test.
void generar_ticket(void)
{
    rtc_time_t rtc_time;
    rtc_gettime(&rtc_time);
    // One copy of the volatile weight serves both the total and the printed line, so they cannot
    // disagree.
    ufix16 peso = PESO;
    uint8 indice = indice_producto;
    boolean fruta = VERDURAS_o_FRUTAS;
    // Price and name must be picked with the same flag and index; a non-zero flag means fruit.
    ufix16 precio = fruta ? precioFrutas[indice] : preciosVerduras[indice];
    const char* nombre = fruta ? listaFrutas[indice] : listaVerduras[indice];
    ufix16 total = calcularTotal(precio, peso);

    fixToLCD(total, TOTAL_X, TOTAL_Y, TRUE);
    lcd_puts_x2(260, TOTAL_Y, BLACK, "$");
    enviarTicket(&rtc_time, nombre, peso, precio, total);
}
}
