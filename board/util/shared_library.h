// A library opened at run time rather than linked, and its functions found by name: for
// libraries only some runs need, so that the others do not pay for loading them.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace board {

class SharedLibrary {
public:
    // Throws std::runtime_error with the loader's reason when it cannot be opened. The
    // library stays loaded for the rest of the process.
    explicit SharedLibrary(const std::string& soname)
        : soname_(soname)
        , handle_(dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle_)
            throw std::runtime_error("cannot load " + soname + ": " + dlerror());
    }

    // Sets `function` to the library's function `name`; throws std::runtime_error without it.
    template <typename Function> void resolve(const char* name, Function& function) const
    {
        void* address = dlsym(handle_, name);
        if (!address)
            throw std::runtime_error(soname_ + " has no " + name);
        function = reinterpret_cast<Function>(address);
    }

private:
    std::string soname_;
    void* handle_;
};

} // namespace board
