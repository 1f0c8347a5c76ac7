// The chip's device registers as a CMSIS-SVD file, written from the device models' own
// register tables, for the peripheral views of IDEs and debugger front ends: a peripheral a
// device (its base address and window), a register a table row (offset, width, access,
// reset value).
#pragma once

#include <string>
#include <vector>

#include "board/bus/device.h"

namespace board {

std::string chip_svd(const std::vector<Device*>& devices);

} // namespace board
