// Date and time entry over the serial console, and the date on the configuration menu.
//
// Every entered number is judged as the whole int32 that uart0_getint returned, before
// it is stored in its 8-bit field: a day must exist in the entered month and year
// (century 2000, so a two-digit year divisible by 4 is a leap year), and nothing that
// would wrap to a valid byte (256, -1, ...) is accepted.
#include "lcd.h"
#include "proyecto.h"
#include "rtc.h"
#include "timers.h"
#include "uart.h"

namespace {

// x positions of the five parts of a date (day, "/", month, "/", year) or a time (hour,
// ":", minute, ":", second) on one row.
struct CamposX {
    uint16 primero, sep1, segundo, sep2, tercero;
};
constexpr CamposX FECHA_X2 = { 120, 155, 170, 210, 230 };
constexpr CamposX HORA_X2 = { 120, 150, 165, 195, 210 };
constexpr CamposX FECHA_MENU = { 220, 238, 250, 268, 280 };

constexpr uint16 FILA_ACTUAL = 40;
constexpr uint16 FILA_NUEVA = 125;

constexpr uint8 DIAS_MES[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };

} // namespace

extern "C" {

static void dibujarTresCampos_x2(const CamposX* x, uint16 y, const char* sep, int32 a, int32 b, int32 c)
{
    lcd_putint_x2(x->primero, y, BLACK, a);
    lcd_puts_x2(x->sep1, y, BLACK, sep);
    lcd_putint_x2(x->segundo, y, BLACK, b);
    lcd_puts_x2(x->sep2, y, BLACK, sep);
    lcd_putint_x2(x->tercero, y, BLACK, c);
}

static void dibujarFecha_x2(const rtc_time_t* t, uint16 y)
{
    dibujarTresCampos_x2(&FECHA_X2, y, "/", t->mday, t->mon, t->year);
}

static void dibujarHora_x2(const rtc_time_t* t, uint16 y)
{
    dibujarTresCampos_x2(&HORA_X2, y, ":", t->hour, t->min, t->sec);
}

static int32 pedirNumero(const char* prompt)
{
    uart0_puts(prompt);
    return uart0_getint();
}

static boolean enRango(int32 valor, int32 minimo, int32 maximo)
{
    return valor >= minimo && valor <= maximo;
}

static int32 diasDelMes(int32 mes, int32 anyo)
{
    if (mes == 2 && anyo % 4 == 0) {
        return 29;
    }
    return DIAS_MES[mes - 1];
}

static boolean fechaValida(int32 dia, int32 mes, int32 anyo)
{
    if (!enRango(mes, 1, 12) || !enRango(anyo, 0, 99)) {
        return FALSE;
    }
    return enRango(dia, 1, diasDelMes(mes, anyo));
}

static boolean horaValida(int32 hora, int32 minuto, int32 segundo)
{
    return enRango(hora, 0, 23) && enRango(minuto, 0, 59) && enRango(segundo, 0, 59);
}

boolean cambiarFecha(void)
{
    rtc_time_t rtc_time;
    lcd_clear();
    rtc_gettime(&rtc_time);
    lcd_puts(120, 20, BLACK, "FECHA ACTUAL");
    dibujarFecha_x2(&rtc_time, FILA_ACTUAL);
    lcd_puts(75, 75, BLACK, "INTRODUZCA FECHA POR UART");

    uart0_puts("\nIntroduzca nueva fecha\n");
    int32 dia = pedirNumero("  - Dia: ");
    int32 mes = pedirNumero("  - Mes: ");
    int32 anyo = pedirNumero("  - A\xf1"
                             "o (2 digitos): ");
    if (!fechaValida(dia, mes, anyo)) {
        return FALSE;
    }
    rtc_time.mday = (uint8)dia;
    rtc_time.mon = (uint8)mes;
    rtc_time.year = (uint8)anyo;

    rtc_puttime(&rtc_time);
    lcd_puts(120, 95, BLACK, "FECHA NUEVA");
    dibujarFecha_x2(&rtc_time, FILA_NUEVA);
    timer3_delay_s(1);
    lcd_puts(120, 155, BLACK, "Cambiando fecha");
    timer3_delay_s(2);
    return TRUE;
}

boolean cambiarHora(void)
{
    rtc_time_t rtc_time;
    lcd_clear();
    rtc_gettime(&rtc_time);
    lcd_puts(120, 25, BLACK, "HORA ACTUAL");
    dibujarHora_x2(&rtc_time, FILA_ACTUAL);
    lcd_puts(75, 75, BLACK, "INTRODUZCA HORA POR UART");

    uart0_puts("Introduzca nueva hora\n");
    int32 hora = pedirNumero("  - Hora: ");
    int32 minuto = pedirNumero("  - Minuto: ");
    int32 segundo = pedirNumero("  - Segundo: ");
    if (!horaValida(hora, minuto, segundo)) {
        return FALSE;
    }
    rtc_time.hour = (uint8)hora;
    rtc_time.min = (uint8)minuto;
    rtc_time.sec = (uint8)segundo;

    lcd_puts(120, 95, BLACK, "HORA NUEVA");
    dibujarHora_x2(&rtc_time, FILA_NUEVA);
    timer3_delay_s(1);
    lcd_puts(120, 155, BLACK, "Cambiando hora");
    // The clock starts from the entered time only now, a second after it was shown.
    rtc_puttime(&rtc_time);
    timer3_delay_s(2);
    return TRUE;
}

void muestraFecha(void)
{
    rtc_time_t rtc_time;
    rtc_gettime(&rtc_time);
    lcd_putint(FECHA_MENU.primero, FILA_ACTUAL, BLACK, rtc_time.mday);
    lcd_puts(FECHA_MENU.sep1, FILA_ACTUAL, BLACK, "/");
    lcd_putint(FECHA_MENU.segundo, FILA_ACTUAL, BLACK, rtc_time.mon);
    lcd_puts(FECHA_MENU.sep2, FILA_ACTUAL, BLACK, "/");
    lcd_putint(FECHA_MENU.tercero, FILA_ACTUAL, BLACK, rtc_time.year);
}
}
