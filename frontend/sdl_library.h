// libSDL2, opened when the first window is made rather than linked: loading it and the
// dozens of libraries it needs took most of a headless run's start-up.
#pragma once

#include <SDL.h>

namespace frontend {

struct SdlLibrary {
    decltype(&::SDL_CreateRenderer) CreateRenderer;
    decltype(&::SDL_CreateTexture) CreateTexture;
    decltype(&::SDL_CreateWindow) CreateWindow;
    decltype(&::SDL_DestroyRenderer) DestroyRenderer;
    decltype(&::SDL_DestroyTexture) DestroyTexture;
    decltype(&::SDL_DestroyWindow) DestroyWindow;
    decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver;
    decltype(&::SDL_GetError) GetError;
    decltype(&::SDL_GetRendererOutputSize) GetRendererOutputSize;
    decltype(&::SDL_GetWindowID) GetWindowID;
    decltype(&::SDL_InitSubSystem) InitSubSystem;
    decltype(&::SDL_LockTexture) LockTexture;
    decltype(&::SDL_PollEvent) PollEvent;
    decltype(&::SDL_QuitSubSystem) QuitSubSystem;
    decltype(&::SDL_RenderCopy) RenderCopy;
    decltype(&::SDL_RenderFillRect) RenderFillRect;
    decltype(&::SDL_RenderFillRects) RenderFillRects;
    decltype(&::SDL_RenderPresent) RenderPresent;
    decltype(&::SDL_RenderReadPixels) RenderReadPixels;
    decltype(&::SDL_SetHint) SetHint;
    decltype(&::SDL_SetRenderDrawColor) SetRenderDrawColor;
    decltype(&::SDL_SetWindowMinimumSize) SetWindowMinimumSize;
    decltype(&::SDL_SetWindowTitle) SetWindowTitle;
    decltype(&::SDL_UnlockTexture) UnlockTexture;
    decltype(&::SDL_WaitEventTimeout) WaitEventTimeout;
    decltype(&::SDL_getenv) getenv;
};

// The library, opened on the first call; throws WindowError saying what is missing.
const SdlLibrary& sdl();

} // namespace frontend
