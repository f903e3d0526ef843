#pragma once
// Owning handles for SDL objects, for the engine's own sources only (it includes SDL).
#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

namespace engine::sdl {

// The function is part of the type, so the deleter stores nothing; unique_ptr skips it for null.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};

using Window = std::unique_ptr<SDL_Window, Deleter<SDL_Window, SDL_DestroyWindow>>;
using Renderer = std::unique_ptr<SDL_Renderer, Deleter<SDL_Renderer, SDL_DestroyRenderer>>;
using Texture = std::unique_ptr<SDL_Texture, Deleter<SDL_Texture, SDL_DestroyTexture>>;
using Surface = std::unique_ptr<SDL_Surface, Deleter<SDL_Surface, SDL_FreeSurface>>;
using Font = std::unique_ptr<TTF_Font, Deleter<TTF_Font, TTF_CloseFont>>;
using Controller = std::unique_ptr<SDL_GameController, Deleter<SDL_GameController, SDL_GameControllerClose>>;
using Sensor = std::unique_ptr<SDL_Sensor, Deleter<SDL_Sensor, SDL_SensorClose>>;
// A stream made with SDL_AllocRW (its own callbacks), freed without closing.
using Stream = std::unique_ptr<SDL_RWops, Deleter<SDL_RWops, SDL_FreeRW>>;

}  // namespace engine::sdl
