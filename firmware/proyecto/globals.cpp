// The application's shared flags. All start at zero; main sets the ones that need
// another start value before the main loop runs.
#include "proyecto.h"

extern "C" {

state_t STATE;
volatile uint8 SCANCODE;
volatile boolean PULSADO;
volatile boolean REFRESCAR;
volatile boolean PESADO;
volatile ufix16 PESO;
volatile uint8 PAGINA;
volatile boolean VERDURAS_o_FRUTAS;
volatile uint8 indice_producto;
}
