// libunicorn, opened when the first Unicorn core is made rather than linked: loading it
// and binding its symbols took most of the simulator's start-up, which runs on our own
// core never need.
#pragma once

#include <unicorn/unicorn.h>

namespace board {

struct UnicornLibrary {
    decltype(&::uc_open) open;
    decltype(&::uc_close) close;
    decltype(&::uc_strerror) strerror;
    decltype(&::uc_ctl) ctl;
    decltype(&::uc_hook_add) hook_add;
    decltype(&::uc_hook_del) hook_del;
    decltype(&::uc_mem_map) mem_map;
    decltype(&::uc_mmio_map) mmio_map;
    decltype(&::uc_mem_read) mem_read;
    decltype(&::uc_mem_write) mem_write;
    decltype(&::uc_reg_read) reg_read;
    decltype(&::uc_reg_write) reg_write;
    decltype(&::uc_emu_start) emu_start;
    decltype(&::uc_emu_stop) emu_stop;
};

// The library, opened on the first call; throws CpuUnavailable saying what is missing.
const UnicornLibrary& unicorn();

} // namespace board
