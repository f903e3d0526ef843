#pragma once
// Owning handles for the SDL objects the contact sheet uses; no video subsystem involved.

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace gemwood::contactsheet {

// Frees an SDL surface; lets unique_ptr own one.
struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const noexcept { SDL_FreeSurface(surface); }
};
// An SDL surface freed when the handle goes.
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Closes an SDL_ttf font; lets unique_ptr own one.
struct FontDeleter {
    void operator()(TTF_Font* font) const noexcept { TTF_CloseFont(font); }
};
// A TrueType font closed when the handle goes; only valid while a LibrarySession lives.
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;

// Thrown for any SDL failure; carries SDL's own message after ours.
class SdlError : public std::runtime_error {
public:
    explicit SdlError(const std::string& what) : std::runtime_error(what + ": " + SDL_GetError()) {}
};

// Keeps SDL_image (PNG) and SDL_ttf initialised for its lifetime. Throws SdlError on failure.
class LibrarySession {
public:
    LibrarySession() {
        if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
            throw SdlError("cannot initialise PNG support");
        }
        if (TTF_Init() != 0) {
            IMG_Quit();
            throw SdlError("cannot initialise SDL_ttf");
        }
    }
    ~LibrarySession() {
        TTF_Quit();
        IMG_Quit();
        SDL_Quit();
    }
    LibrarySession(const LibrarySession&) = delete;
    LibrarySession& operator=(const LibrarySession&) = delete;
};

}  // namespace gemwood::contactsheet
