// A pre-decoded instruction: the handler its class and form need, and the instruction
// word (or halfword) it extracts its fields from.
#pragma once

#include <cstdint>

namespace board::arm {

class Core;
using Handler = void (*)(Core& core, std::uint32_t op);

struct Decoded {
    Handler handler = nullptr; // nullptr: not decoded yet, or the memory was written since
    std::uint32_t op = 0;
    std::uint32_t cond = 0xe; // ARM condition field; Thumb instructions carry their own
};

} // namespace board::arm
