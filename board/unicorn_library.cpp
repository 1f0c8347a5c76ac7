/*
 * Loads the Unicorn library at run time and collects its functions in a table of pointers.
 * unicorn() does so on its first call and then hands out the same table; a missing library or
 * function throws CpuUnavailable. The handle is not closed, so the pointers stay valid.
 */
#include "unicorn_library.h"

#include "cpu.h"

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace board {

namespace {

// The field passed in decides the pointer's type, so its declaration must match the library's
// function.
template <typename Function> void resolve(void* handle, const char* name, Function& function)
{
    void* address = dlsym(handle, name);
    if (!address)
        throw CpuUnavailable(std::string("the Unicorn library has no ") + name);
    function = reinterpret_cast<Function>(address);
}

UnicornLibrary open_library()
{
    // The major version the header describes: a library of another one would not match it.
    const std::string name = "libunicorn.so." + std::to_string(UC_API_MAJOR);
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw CpuUnavailable("--cpu unicorn: cannot load the Unicorn library: " + std::string(dlerror()));
    UnicornLibrary library {};
    resolve(handle, "uc_open", library.open);
    resolve(handle, "uc_close", library.close);
    resolve(handle, "uc_strerror", library.strerror);
    resolve(handle, "uc_ctl", library.ctl);
    resolve(handle, "uc_hook_add", library.hook_add);
    resolve(handle, "uc_hook_del", library.hook_del);
    resolve(handle, "uc_mem_map", library.mem_map);
    resolve(handle, "uc_mmio_map", library.mmio_map);
    resolve(handle, "uc_mem_read", library.mem_read);
    resolve(handle, "uc_mem_write", library.mem_write);
    resolve(handle, "uc_reg_read", library.reg_read);
    resolve(handle, "uc_reg_write", library.reg_write);
    resolve(handle, "uc_emu_start", library.emu_start);
    resolve(handle, "uc_emu_stop", library.emu_stop);
    return library;
}

} // namespace

const UnicornLibrary& unicorn()
{
    // If open_library() throws, the static stays uninitialised and the next call tries again.
    static const UnicornLibrary library = open_library();
    return library;
}

} // namespace board
