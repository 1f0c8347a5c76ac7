#include "sdl_library.h"

#include <dlfcn.h>

#include <string>

#include "board_window.h"

namespace frontend {

namespace {

template <typename Function> void resolve(void* handle, const char* name, Function& function)
{
    void* address = dlsym(handle, name);
    if (!address)
        throw WindowError(std::string("the SDL library has no ") + name);
    function = reinterpret_cast<Function>(address);
}

SdlLibrary open_library()
{
    // SDL 2 keeps the soname libSDL2-2.0.so.0 for every release of the 2.x series.
    void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw WindowError("cannot load the SDL library for the window: " + std::string(dlerror()));
    SdlLibrary library {};
    resolve(handle, "SDL_CreateRenderer", library.CreateRenderer);
    resolve(handle, "SDL_CreateTexture", library.CreateTexture);
    resolve(handle, "SDL_CreateWindow", library.CreateWindow);
    resolve(handle, "SDL_DestroyRenderer", library.DestroyRenderer);
    resolve(handle, "SDL_DestroyTexture", library.DestroyTexture);
    resolve(handle, "SDL_DestroyWindow", library.DestroyWindow);
    resolve(handle, "SDL_GetCurrentVideoDriver", library.GetCurrentVideoDriver);
    resolve(handle, "SDL_GetError", library.GetError);
    resolve(handle, "SDL_GetRendererOutputSize", library.GetRendererOutputSize);
    resolve(handle, "SDL_GetWindowID", library.GetWindowID);
    resolve(handle, "SDL_InitSubSystem", library.InitSubSystem);
    resolve(handle, "SDL_LockTexture", library.LockTexture);
    resolve(handle, "SDL_PollEvent", library.PollEvent);
    resolve(handle, "SDL_QuitSubSystem", library.QuitSubSystem);
    resolve(handle, "SDL_RenderCopy", library.RenderCopy);
    resolve(handle, "SDL_RenderFillRect", library.RenderFillRect);
    resolve(handle, "SDL_RenderFillRects", library.RenderFillRects);
    resolve(handle, "SDL_RenderPresent", library.RenderPresent);
    resolve(handle, "SDL_RenderReadPixels", library.RenderReadPixels);
    resolve(handle, "SDL_SetHint", library.SetHint);
    resolve(handle, "SDL_SetRenderDrawColor", library.SetRenderDrawColor);
    resolve(handle, "SDL_SetWindowMinimumSize", library.SetWindowMinimumSize);
    resolve(handle, "SDL_SetWindowTitle", library.SetWindowTitle);
    resolve(handle, "SDL_UnlockTexture", library.UnlockTexture);
    resolve(handle, "SDL_WaitEventTimeout", library.WaitEventTimeout);
    resolve(handle, "SDL_getenv", library.getenv);
    return library;
}

} // namespace

const SdlLibrary& sdl()
{
    static const SdlLibrary library = open_library();
    return library;
}

} // namespace frontend
