// What gdb's monitor commands show of the board beyond gdb's own view: the virtual time,
// the core's mode with the pending interrupts and the devices, the banked registers.
#pragma once

#include <string>

#include "board/board.h"

namespace board::debug {

// "virtual 1.234567 s (79012345 cycles), 3608000 instructions"
std::string time_report(const Board& board);
// The mode and state of the core, the interrupt controller's pending and masked sources,
// and a line per device (its window and whether its clock runs).
std::string info_report(Board& board);
// Every mode's banked registers and SPSR, which gdb's register list does not show. Reads
// them by switching the core's mode and back, so call it only while the core is halted.
std::string banked_registers(Cpu& cpu);

} // namespace board::debug
