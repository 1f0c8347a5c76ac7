/*
 * Fills a table of function pointers from libunicorn at run time. unicorn() is the way in: its
 * first call runs open_library(), which looks up each symbol by its exported name, and later calls
 * return the same table. A std::runtime_error on the way becomes CpuUnavailable.
 */
#include "unicorn_library.h"

#include <stdexcept>
#include <string>

#include "board/core/cpu.h"
#include "board/util/shared_library.h"

namespace board {

namespace {

UnicornLibrary open_library()
{
    // The major version the header describes: a library of another one would not match it.
    const SharedLibrary shared("libunicorn.so." + std::to_string(UC_API_MAJOR));
    UnicornLibrary library {};
    shared.resolve("uc_open", library.open);
    shared.resolve("uc_close", library.close);
    shared.resolve("uc_strerror", library.strerror);
    shared.resolve("uc_ctl", library.ctl);
    shared.resolve("uc_hook_add", library.hook_add);
    shared.resolve("uc_hook_del", library.hook_del);
    shared.resolve("uc_mem_map", library.mem_map);
    shared.resolve("uc_mmio_map", library.mmio_map);
    shared.resolve("uc_mem_read", library.mem_read);
    shared.resolve("uc_mem_write", library.mem_write);
    shared.resolve("uc_reg_read", library.reg_read);
    shared.resolve("uc_reg_write", library.reg_write);
    shared.resolve("uc_emu_start", library.emu_start);
    shared.resolve("uc_emu_stop", library.emu_stop);
    return library;
}

} // namespace

const UnicornLibrary& unicorn()
{
    try {
        // An initializer that throws leaves the static unset, so the next call tries again; once
        // built, the table stays for the life of the process.
        static const UnicornLibrary library = open_library();
        return library;
    } catch (const std::runtime_error& e) {
        throw CpuUnavailable(std::string("--cpu unicorn: ") + e.what());
    }
}

} // namespace board
