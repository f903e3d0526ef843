#include "engine/backend.hpp"
#include "engine/sdl_handles.hpp"

#include <SDL.h>

#include <chrono>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace engine {
namespace {


const char* keyName(SDL_Keycode key) {
    switch (key) {
        case SDLK_LEFT: return "left";
        case SDLK_RIGHT: return "right";
        case SDLK_UP: return "up";
        case SDLK_DOWN: return "down";
        case SDLK_a: return "a";
        case SDLK_d: return "d";
        case SDLK_p: return "p";
        case SDLK_ESCAPE: return "escape";
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return "return";
        case SDLK_SPACE: return "space";
        case SDLK_F11: return "f11";
        default: return nullptr;
    }
}

class WindowBackend final : public Backend {
public:
    explicit WindowBackend(const WindowOptions& options) {
        SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
        if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR) != 0)
            throw std::runtime_error(std::string("cannot open a display (") + SDL_GetError() +
                                     "); run with --headless to play without a window");
        // Without a display SDL falls back to a driver that shows nothing: the player would
        // get an invisible game. Only a driver asked for by name may be one of those.
        const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* asked = SDL_getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && (asked == nullptr || *asked == '\0')) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
            throw std::runtime_error("no display found; run with --headless to play without a window");
        }
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_.reset(SDL_CreateWindow("Gemwood", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                                       options.height, flags));
        if (!window_)
            throw std::runtime_error(std::string("cannot open a window (") + SDL_GetError() +
                                     "); run with --headless to play without a window");
        renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
        if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
        if (!renderer_) throw std::runtime_error(std::string("cannot create a renderer: ") + SDL_GetError());
        fullscreen_ = options.fullscreen;
        for (int i = 0; i < SDL_NumSensors(); ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                sensor_.reset(SDL_SensorOpen(i));
                break;
            }
        start_ = std::chrono::steady_clock::now();
    }
    ~WindowBackend() override {
        controller_.reset();
        sensor_.reset();
        renderer_.reset();
        window_.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    }

    bool headless() const override { return false; }
    SDL_Renderer* renderer() override { return renderer_.get(); }

    void poll(std::vector<RawInput>& out) override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            RawInput in;
            switch (e.type) {
                case SDL_QUIT: in.kind = RawInput::Kind::Close; out.push_back(in); break;
                case SDL_WINDOWEVENT:
                    if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) out.push_back(RawInput::of(RawInput::Kind::FocusLost));
                    else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
                        out.push_back(RawInput::of(RawInput::Kind::FocusGained));
                    else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                        out.push_back(RawInput::of(RawInput::Kind::Resized));
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                case SDL_MOUSEMOTION: {
                    if (e.type == SDL_MOUSEMOTION && !(e.motion.state & SDL_BUTTON_LMASK)) break;
                    if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) break;
                    if (e.type == SDL_MOUSEMOTION && e.motion.which == SDL_TOUCH_MOUSEID) break;
                    if (e.type != SDL_MOUSEMOTION && e.button.which == SDL_TOUCH_MOUSEID) break;
                    const int px = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
                    const int py = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
                    in.kind = RawInput::Kind::Touch;
                    in.phase = e.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::Began
                             : e.type == SDL_MOUSEBUTTONUP   ? TouchPhase::Ended
                                                             : TouchPhase::Moved;
                    toLogical(px, py, in.x, in.y);
                    out.push_back(in);
                    break;
                }
                case SDL_MOUSEWHEEL: {
                    // Where the pointer is decides what scrolls; "natural" scrolling flips the sign.
                    const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
                    in.kind = RawInput::Kind::Wheel;
                    in.value = e.wheel.preciseY * flip;
                    toLogical(e.wheel.mouseX, e.wheel.mouseY, in.x, in.y);
                    out.push_back(in);
                    break;
                }
                case SDL_FINGERDOWN:
                case SDL_FINGERUP:
                case SDL_FINGERMOTION:
                    in.kind = RawInput::Kind::Touch;
                    in.phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                             : e.type == SDL_FINGERUP   ? TouchPhase::Ended
                                                        : TouchPhase::Moved;
                    in.x = e.tfinger.x * Display::kWidth;
                    in.y = e.tfinger.y * Display::kHeight;
                    out.push_back(in);
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (e.key.repeat) break;
                    if (const char* name = keyName(e.key.keysym.sym)) {
                        in.kind = RawInput::Kind::Key;
                        in.key = name;
                        in.down = e.type == SDL_KEYDOWN;
                        out.push_back(in);
                    }
                    break;
                case SDL_CONTROLLERDEVICEADDED:
                    if (!controller_) controller_.reset(SDL_GameControllerOpen(e.cdevice.which));
                    break;
                case SDL_CONTROLLERDEVICEREMOVED:
                    controller_.reset();
                    out.push_back(RawInput::of(RawInput::Kind::Stick));
                    break;
                case SDL_CONTROLLERAXISMOTION:
                    if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                        in.kind = RawInput::Kind::Stick;
                        in.value = e.caxis.value / 32767.0;
                        out.push_back(in);
                    }
                    break;
                case SDL_SENSORUPDATE: {
                    // Landscape: the device's own y axis runs along the screen's width.
                    in.kind = RawInput::Kind::Sensor;
                    in.value = e.sensor.data[1] / SDL_STANDARD_GRAVITY;
                    out.push_back(in);
                    break;
                }
                default: break;
            }
        }
    }

    void present() override { SDL_RenderPresent(renderer_.get()); }

    void waitFor(Time t) override {
        const auto due = start_ + std::chrono::microseconds(t.units() * 1000 / Time::kUnitsPerMs);
        const auto now = std::chrono::steady_clock::now();
        // After a long stall (a dragged window) pick up from now instead of racing to catch up.
        if (now - due > std::chrono::milliseconds(250)) start_ += now - due;
        else std::this_thread::sleep_until(due);
    }

    void toggleFullscreen() override {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window_.get(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }
    void setScreenSaver(bool enabled) override { enabled ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver(); }
    void openUrl(const std::string& url) override { SDL_OpenURL(url.c_str()); }

private:
    void toLogical(int px, int py, double& x, double& y) const {
        int ww = 1, wh = 1;
        SDL_GetWindowSize(window_.get(), &ww, &wh);
        x = px * Display::kWidth / std::max(1, ww);
        y = py * Display::kHeight / std::max(1, wh);
    }

    sdl::Window window_;
    sdl::Renderer renderer_;
    sdl::Controller controller_;
    sdl::Sensor sensor_;
    std::chrono::steady_clock::time_point start_;
    bool fullscreen_ = false;
};

class HeadlessBackend final : public Backend {
public:
    HeadlessBackend() {
        surface_.reset(SDL_CreateRGBSurfaceWithFormat(0, 960, 640, 32, SDL_PIXELFORMAT_ARGB8888));
        if (!surface_) throw std::runtime_error(std::string("cannot create the headless surface: ") + SDL_GetError());
        renderer_.reset(SDL_CreateSoftwareRenderer(surface_.get()));
        if (!renderer_) throw std::runtime_error(std::string("cannot create the software renderer: ") + SDL_GetError());
    }
    ~HeadlessBackend() override {
        renderer_.reset();
        surface_.reset();
    }
    bool headless() const override { return true; }
    SDL_Renderer* renderer() override { return renderer_.get(); }
    void poll(std::vector<RawInput>&) override {}
    void present() override {}
    void waitFor(Time) override {}
    void toggleFullscreen() override {}
    void setScreenSaver(bool) override {}
    void openUrl(const std::string&) override {}

private:
    sdl::Surface surface_;
    sdl::Renderer renderer_;
};

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const WindowOptions& options) {
    return std::make_unique<WindowBackend>(options);
}

std::unique_ptr<Backend> makeHeadlessBackend() { return std::make_unique<HeadlessBackend>(); }

}  // namespace engine
