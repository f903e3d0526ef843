/*
 * Two windowless backends that let the game loop run without a display. One gives the canvas a
 * software renderer drawing into memory and turns a stop signal into a Close input; the other has
 * no renderer and reports no input. Presenting does nothing in both, and only a paced headless run
 * ever waits for the wall clock.
 */
#include "engine/backend.hpp"
#include "engine/sdl_handles.hpp"

#include <SDL.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace engine {
namespace {

class HeadlessBackend final : public Backend {
public:
    explicit HeadlessBackend(bool paced) : paced_(paced) {
        surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!surface_) throw std::runtime_error(std::string("cannot create the headless surface: ") + SDL_GetError());
        renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
        if (!renderer_) throw std::runtime_error(std::string("cannot create the software renderer: ") + SDL_GetError());
#ifndef __EMSCRIPTEN__
        // Before the audio's SDL_Init, whose handlers this run would never read.
        catchStopSignals();
#endif
    }
    ~HeadlessBackend() override {
        // The renderer draws into the surface's pixels, so it has to go first.
        renderer_.reset();
        surface_.reset();
    }
    bool headless() const override { return true; }
    SDL_Renderer* renderer() override { return renderer_.get(); }
    void poll(std::vector<RawInput>& out) override {
#ifndef __EMSCRIPTEN__
        // A page is stopped by closing it; signals are the desktop's.
        if (stopSignalled() && !stopDelivered_) {
            // stopSignalled stays true once a signal has come; this flag keeps later polls from
            // queueing Close again.
            stopDelivered_ = true;
            out.push_back(RawInput::of(RawInput::Kind::Close));
        }
#else
        static_cast<void>(out);
#endif
    }
    void present() override {}
    void waitFor(Time t) override {
        // The deadline counts from start_, so one late tick does not delay those after it, and a
        // time already past returns at once. Multiplying before dividing keeps fractions: 16.5 ms
        // becomes 16500 microseconds.
        if (paced_) std::this_thread::sleep_until(start_ + std::chrono::microseconds(t.units() * 1000 / Time::kUnitsPerMs));
    }
    void toggleFullscreen() override {}
    void setScreenSaver(bool) override {}
    void openUrl(const std::string&) override {}

private:
    bool paced_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    sdl::Surface surface_;
    // Declared after surface_ so that it is destroyed before it even when the constructor throws
    // and the destructor never runs.
    sdl::Renderer renderer_;
#ifndef __EMSCRIPTEN__
    bool stopDelivered_ = false;
#endif
};

class RulesOnlyBackend final : public Backend {
public:
    bool headless() const override { return true; }
    // Null, so such a run needs the canvas built from assets alone, which draws nothing.
    SDL_Renderer* renderer() override { return nullptr; }
    void poll(std::vector<RawInput>&) override {}
    void present() override {}
    void waitFor(Time) override {}
    void toggleFullscreen() override {}
    void setScreenSaver(bool) override {}
    void openUrl(const std::string&) override {}
};

}  // namespace

std::unique_ptr<Backend> makeHeadlessBackend(bool paced) { return std::make_unique<HeadlessBackend>(paced); }
std::unique_ptr<Backend> makeRulesOnlyBackend() { return std::make_unique<RulesOnlyBackend>(); }

}  // namespace engine
