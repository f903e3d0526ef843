/*
 * Opens the SDL window and renderer and turns SDL's event queue into the engine's RawInput values.
 * The owner calls poll, which hands each waiting event to translate; that maps it to no input, one
 * or several and appends them to the caller's list. Pointer positions pass through toLogical,
 * which reads the window size afresh, so a resize leaves no stale scale behind. A little state
 * lives between events: the finger being followed, the open controller, and the key each stick
 * axis holds down. The remaining methods pass single requests on to SDL and need the window that
 * the constructor made.
 */
#include "engine/window_backend.hpp"

#include "engine/letterbox.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {
namespace {

// Gives nullptr for a key the game does not use, and translate then drops the event. Both Enter
// keys share one name, so nothing downstream can tell them apart.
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
        case SDLK_BACKSPACE: return "backspace";
        case SDLK_F11: return "f11";
        case SDLK_TAB: return "tab";
        default: return nullptr;
    }
}

// A controller's buttons by the keys they stand for: the d-pad is the arrows.
const char* buttonName(Uint8 button) {
    // The d-pad shares its names with the arrow keys, while A, B and Start have names of their
    // own, so a receiver can treat them differently from keyboard keys.
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return "up";
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return "down";
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return "left";
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return "right";
        case SDL_CONTROLLER_BUTTON_A: return "pad_a";
        case SDL_CONTROLLER_BUTTON_B: return "pad_b";
        case SDL_CONTROLLER_BUTTON_START: return "pad_start";
        default: return nullptr;
    }
}

// The stick moves the focus like a key: pushed past this it presses, back inside the other
// it lets go, so that a stick held near the edge does not chatter.
constexpr double kStickPress = 0.6, kStickRelease = 0.3;

RawInput keyInput(const char* name, bool down) {
    RawInput in = RawInput::of(RawInput::Kind::Key);
    in.key = name;
    in.down = down;
    return in;
}

}  // namespace

// Each step needs the one before it: subsystems, driver check, window, renderer. The destructor
// does not run for a constructor that throws, so every failure after SDL_Init must itself undo
// what was made so far.
WindowBackend::WindowBackend(Uint32 subsystems, int width, int height, Uint32 windowFlags, bool refuseInvisible)
    : subsystems_(subsystems) {
    // SDL reads this hint when its joystick part starts, so it has to be set before SDL_Init. It
    // keeps a phone's accelerometer from being listed as a joystick.
    SDL_SetHint(SDL_HINT_ACCELEROMETER_AS_JOYSTICK, "0");
    if (SDL_Init(subsystems_) != 0)
        throw std::runtime_error(std::string("cannot open a display (") + SDL_GetError() +
                                 "); run with --headless to play without a window");
    // Without a display SDL falls back to a driver that shows nothing: the player would
    // get an invisible game. Only a driver asked for by name may be one of those.
    const std::string_view driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    // A variable that is set but empty counts as not asked for, the same as one that is missing.
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (refuseInvisible && (driver == "offscreen" || driver == "dummy") && (asked == nullptr || *asked == '\0')) {
        SDL_QuitSubSystem(subsystems_);
        throw std::runtime_error("no display found; run with --headless to play without a window");
    }
    window_.reset(SDL_CreateWindow("Gemwood", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, windowFlags));
    if (!window_) {
        // The message is copied before the cleanup, because later SDL calls may replace or clear
        // the text SDL_GetError points to.
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(subsystems_);
        throw std::runtime_error("cannot open a window (" + error + "); run with --headless to play without a window");
    }
    // Hardware drawing is tried first; the software renderer is the fallback for machines without
    // a usable graphics driver.
    renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED));
    if (!renderer_) renderer_.reset(SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE));
    // Typed text comes only while the game has a text field open (see setTextField).
    SDL_StopTextInput();
    if (!renderer_) {
        const std::string error = SDL_GetError();
        // The window goes before its subsystem does. Left to the member's own destructor, it would
        // be destroyed after SDL's video part had shut down.
        window_.reset();
        SDL_QuitSubSystem(subsystems_);
        throw std::runtime_error("cannot create a renderer: " + error);
    }
}

// The handles are emptied by hand because members are destroyed after this body, which would be
// too late once the subsystems are gone. The renderer draws into the window, so it goes first.
WindowBackend::~WindowBackend() {
    controller_.reset();
    renderer_.reset();
    window_.reset();
    SDL_QuitSubSystem(subsystems_);
}

// Empties SDL's queue and appends to `out`; what the caller already has in it stays.
void WindowBackend::poll(std::vector<RawInput>& out) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) translate(e, out);
}

void WindowBackend::translate(const SDL_Event& e, std::vector<RawInput>& out) {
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
            // Motion counts as a touch only while the left button is held; a hovering mouse sends
            // nothing.
            if (e.type == SDL_MOUSEMOTION && !(e.motion.state & SDL_BUTTON_LMASK)) break;
            if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) break;
            // SDL also reports fingers as a made-up mouse. Those copies are dropped here and
            // below, or each finger would arrive twice, since the finger cases handle it too.
            if (e.type == SDL_MOUSEMOTION && e.motion.which == SDL_TOUCH_MOUSEID) break;
            if (e.type != SDL_MOUSEMOTION && e.button.which == SDL_TOUCH_MOUSEID) break;
            const int px = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
            const int py = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
            in.kind = RawInput::Kind::Touch;
            in.phase = e.type == SDL_MOUSEBUTTONDOWN ? TouchPhase::Began
                     : e.type == SDL_MOUSEBUTTONUP   ? TouchPhase::Ended
                                                     : TouchPhase::Moved;
            // A press in a bar is no touch (and the engine drops the rest of it); a touch
            // that began on the picture is followed out into the bars.
            if (!toLogical(px, py, in.x, in.y) && in.phase == TouchPhase::Began) break;
            out.push_back(in);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // Where the pointer is decides what scrolls; "natural" scrolling flips the sign.
            const double flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
            in.kind = RawInput::Kind::Wheel;
            in.value = e.wheel.preciseY * flip;
            // The result is ignored on purpose: unlike a press, a wheel turn over a bar is still
            // reported.
            toLogical(e.wheel.mouseX, e.wheel.mouseY, in.x, in.y);
            out.push_back(in);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Fingers come as fractions of the window.
            int ww = 1, wh = 1;
            SDL_GetWindowSize(window_.get(), &ww, &wh);
            // For example, a finger at 0.5 across a window 1200 wide is at 600 before the
            // conversion to the picture.
            const bool onPicture = toLogical(double{e.tfinger.x} * ww, double{e.tfinger.y} * wh, in.x, in.y);
            if (e.type == SDL_FINGERDOWN) {
                // A finger that lands in a bar is not remembered, so its later moves and its lift
                // fail the test below and are dropped too.
                if (fingerDown_ || !onPicture) break;
                fingerDown_ = true;
                finger_ = e.tfinger.fingerId;
            } else if (!fingerDown_ || e.tfinger.fingerId != finger_) {
                break;
            } else if (e.type == SDL_FINGERUP) {
                // The id is released here, yet the lift itself still goes out below as Ended;
                // after it a new finger can be followed.
                fingerDown_ = false;
            }
            in.kind = RawInput::Kind::Touch;
            in.phase = e.type == SDL_FINGERDOWN ? TouchPhase::Began
                     : e.type == SDL_FINGERUP   ? TouchPhase::Ended
                                                : TouchPhase::Moved;
            out.push_back(in);
            break;
        }
        case SDL_TEXTINPUT:
            in.kind = RawInput::Kind::Text;
            // SDL delivers UTF-8 here, and one event may carry several characters.
            in.key = e.text.text;
            out.push_back(in);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // A held backspace goes on deleting, as a text field's does.
            if (e.key.repeat && !(e.key.keysym.sym == SDLK_BACKSPACE && e.type == SDL_KEYDOWN && SDL_IsTextInputActive())) break;
            if (const char* name = keyName(e.key.keysym.sym)) {
                // Shift+Tab goes back along the focus order.
                if (e.key.keysym.sym == SDLK_TAB && (e.key.keysym.mod & KMOD_SHIFT)) name = "backtab";
                out.push_back(keyInput(name, e.type == SDL_KEYDOWN));
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const char* name = buttonName(e.cbutton.button))
                out.push_back(keyInput(name, e.type == SDL_CONTROLLERBUTTONDOWN));
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // `which` is a device index in this event, as SDL_GameControllerOpen expects. While
            // one controller is open, others that are plugged in stay unopened.
            if (!controller_) controller_.reset(SDL_GameControllerOpen(e.cdevice.which));
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            controller_.reset();
            out.push_back(RawInput::of(RawInput::Kind::Stick));
            break;
        case SDL_CONTROLLERAXISMOTION: {
            // The axis runs from -32768 to 32767, so a full push left gives a hair beyond -1,
            // about -1.00003.
            const double value = e.caxis.value / 32767.0;
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) {
                in.kind = RawInput::Kind::Stick;
                in.value = value;
                out.push_back(in);
                // The horizontal axis goes out twice, as an analogue value and as a key pair; the
                // vertical one below only as keys.
                stickKeys(stickX_, value, "pad_left", "pad_right", out);
            } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
                stickKeys(stickY_, value, "pad_up", "pad_down", out);
            }
            break;
        }
        default: break;
    }
}

// Works out the new state from the old one, then sends the difference, at most one input a call.
// From 0, a value of 0.7 presses `positive`; 0.4 keeps it; 0.2 releases it. A jump from 0.7 to
// -0.9 only releases; `negative` is pressed by the next call that still reads past the threshold.
// So the two keys are never down together.
void WindowBackend::stickKeys(int& held, double value, const char* negative, const char* positive,
                              std::vector<RawInput>& out) {
    int now = held;
    if (held == 0 && std::abs(value) >= kStickPress) now = value < 0 ? -1 : 1;
    else if (held != 0 && (std::abs(value) <= kStickRelease || (value < 0) != (held < 0))) now = 0;
    if (now == held) return;
    if (held != 0) out.push_back(keyInput(held < 0 ? negative : positive, false));
    if (now != 0) out.push_back(keyInput(now < 0 ? negative : positive, true));
    held = now;
}

void WindowBackend::setTextField(bool open, const Bounds& rect, const std::string&) {
    if (!open) {
        SDL_StopTextInput();
        return;
    }
    // Where a system's input method shows its candidates: by the field, in window pixels.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    const SDL_Rect at{static_cast<int>(rect.left / Display::kWidth * ww), static_cast<int>(rect.top / Display::kHeight * wh),
                      static_cast<int>((rect.right - rect.left) / Display::kWidth * ww),
                      static_cast<int>((rect.bottom - rect.top) / Display::kHeight * wh)};
    // The rectangle is set before text input starts, so that the input method knows the place when
    // it opens.
    SDL_SetTextInputRect(&at);
    SDL_StartTextInput();
}

void WindowBackend::present() { SDL_RenderPresent(renderer_.get()); }

void WindowBackend::setScreenSaver(bool enabled) { enabled ? SDL_EnableScreenSaver() : SDL_DisableScreenSaver(); }

void WindowBackend::openUrl(const std::string& url) { SDL_OpenURL(url.c_str()); }

// There is no share dialog here: the file name is unused and the text goes to the clipboard. A
// failure is printed and the game goes on.
void WindowBackend::share(const std::string&, const std::string& text) {
    if (SDL_SetClipboardText(text.c_str()) != 0) std::printf("cannot put the line on the clipboard: %s\n", SDL_GetError());
}

bool WindowBackend::toLogical(double px, double py, double& x, double& y) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    // Raised to at least 1, so that fitPicture never receives a zero width or height.
    return outputToLogical(fitPicture(std::max(1, ww), std::max(1, wh)), px, py, x, y);
}

}  // namespace engine
