// The checkout application's shared state and the operations its parts call on each other.
#ifndef PROYECTO_H
#define PROYECTO_H

#include "common_types.h"
#include "fix_types.h"

// Fractional bits of every price, weight and total.
#define Q (10)

enum state_t : uint8 { menu = 0, configuracion = 1, frutas = 2, verduras = 3 };

extern "C" {

// Shared with the interrupt handlers (see the handlers and machine for who writes what).
extern state_t STATE;
extern volatile uint8 SCANCODE;
extern volatile boolean PULSADO;
extern volatile boolean REFRESCAR;
extern volatile boolean PESADO;
extern volatile ufix16 PESO;
extern volatile uint8 PAGINA;
extern volatile boolean VERDURAS_o_FRUTAS;
extern volatile uint8 indice_producto;

// Interrupt handlers of the application.
void isr_keypad(void) __attribute__((interrupt("IRQ")));
void isr_tick(void) __attribute__((interrupt("IRQ")));

// State machine.
void machine(void);
void mostrar_info_cuadro(void);

// Catalogue.
#define MAX_PRODUCTOS (20)
extern const char* const listaFrutas[MAX_PRODUCTOS];
extern const ufix16 precioFrutas[MAX_PRODUCTOS];
extern const int contadorFrutas;
extern const char* const listaVerduras[MAX_PRODUCTOS];
extern const ufix16 preciosVerduras[MAX_PRODUCTOS];
extern const int contadorVerduras;
void mostrarListaFrutas(void);
void mostrarListaVerduras(void);

// Fixed-point printing.
void fixToLCD(ufix16 dato, uint16 x, uint16 y, boolean grande);
void fixToUart0(ufix16 dato);
ufix16 priceTo6Q10(uint16 peso);

// Weighing and the sales ticket.
void producto_pesado(void);
void generar_ticket(void);

// Date and time over the serial console.
boolean cambiarFecha(void);
boolean cambiarHora(void);
void muestraFecha(void);
}

#endif
