/*
 * Loads SDL at run time and hands out its functions as a table of pointers. The first successful
 * call to sdl() opens the library and resolves every entry, and later calls return that same
 * table. A std::runtime_error on the way reaches the caller as a WindowError.
 */
#include "sdl_library.h"

#include <string>

#include "board/util/shared_library.h"
#include "board_window.h"

namespace frontend {

namespace {

SdlLibrary open_library()
{
    // SDL 2 keeps the soname libSDL2-2.0.so.0 for every release of the 2.x series.
    const board::SharedLibrary shared("libSDL2-2.0.so.0");
    // Starts with every pointer null, so a member added to SdlLibrary stays null until it gets a
    // resolve line here. The pointers outlive `shared`, so they rely on the library staying loaded
    // once that object is gone.
    SdlLibrary library {};
    shared.resolve("SDL_CreateRenderer", library.CreateRenderer);
    shared.resolve("SDL_CreateTexture", library.CreateTexture);
    shared.resolve("SDL_CreateWindow", library.CreateWindow);
    shared.resolve("SDL_DestroyRenderer", library.DestroyRenderer);
    shared.resolve("SDL_DestroyTexture", library.DestroyTexture);
    shared.resolve("SDL_DestroyWindow", library.DestroyWindow);
    shared.resolve("SDL_GetCurrentVideoDriver", library.GetCurrentVideoDriver);
    shared.resolve("SDL_GetError", library.GetError);
    shared.resolve("SDL_GetRendererOutputSize", library.GetRendererOutputSize);
    shared.resolve("SDL_GetWindowID", library.GetWindowID);
    shared.resolve("SDL_InitSubSystem", library.InitSubSystem);
    shared.resolve("SDL_LockTexture", library.LockTexture);
    shared.resolve("SDL_PollEvent", library.PollEvent);
    shared.resolve("SDL_QuitSubSystem", library.QuitSubSystem);
    shared.resolve("SDL_RenderCopy", library.RenderCopy);
    shared.resolve("SDL_RenderFillRect", library.RenderFillRect);
    shared.resolve("SDL_RenderFillRects", library.RenderFillRects);
    shared.resolve("SDL_RenderPresent", library.RenderPresent);
    shared.resolve("SDL_RenderReadPixels", library.RenderReadPixels);
    shared.resolve("SDL_SetHint", library.SetHint);
    shared.resolve("SDL_SetRenderDrawColor", library.SetRenderDrawColor);
    shared.resolve("SDL_SetWindowMinimumSize", library.SetWindowMinimumSize);
    shared.resolve("SDL_SetWindowTitle", library.SetWindowTitle);
    shared.resolve("SDL_UnlockTexture", library.UnlockTexture);
    shared.resolve("SDL_WaitEventTimeout", library.WaitEventTimeout);
    shared.resolve("SDL_getenv", library.getenv);
    return library;
}

} // namespace

const SdlLibrary& sdl()
{
    try {
        // Initialised once, even with several threads calling. If open_library throws, the static
        // stays uninitialised and the next call tries again.
        static const SdlLibrary library = open_library();
        return library;
    } catch (const std::runtime_error& e) {
        // Keeps the loader's message and gives callers the same exception type that BoardWindow's
        // constructor throws.
        throw WindowError(std::string("no window: ") + e.what());
    }
}

} // namespace frontend
