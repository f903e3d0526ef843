// The browser's platform: a canvas of the page fitted to its window, the page's animation
// frames as the clock, the phone's motion sensor, the fonts and files of the web package.
#include "engine/assets.hpp"
#include "engine/device.hpp"
#include "engine/engine.hpp"
#include "engine/fonts.hpp"
#include "engine/motion.hpp"
#include "engine/printable.hpp"
#include "engine/web/page.hpp"
#include "engine/window_backend.hpp"

#include <cstdlib>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>

namespace engine {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr double kPictureAspect = Display::kWidth / Display::kHeight;
// At most this many ticks between two animation frames, so that a slow phone still draws.
constexpr int kMaxTicksPerFrame = 8;
// A headless page runs its ticks back to back for about this long in each animation frame.
constexpr double kVirtualClockFrameMs = 12;

// What the page's gemwood_storage_state answers, in its order.
constexpr std::array kDocumentsStates{DocumentsState::Kept, DocumentsState::Saving, DocumentsState::Full,
                                      DocumentsState::Refused};

// Whether an event carries a reading. The event's own `supportedFields` cannot say: this
// emscripten fills in everything but that. A browser without the sensor sends no values,
// which arrive as NaN (missing) or as 0 (null); gravity alone never reads 0 on all axes.
bool isReading(const MotionSample& s) {
    return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z) && (s.x != 0 || s.y != 0 || s.z != 0);
}

// The game's canvas in the page: the window's largest 3:2 rectangle (the page centres it
// between bars), drawn at the screen's own pixel density.
class WebBackend final : public WindowBackend {
public:
    WebBackend()
        : WindowBackend(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER, static_cast<int>(Display::kWidth),
                        static_cast<int>(Display::kHeight), SDL_WINDOW_ALLOW_HIGHDPI, false),
          motion_(gemwood_motion_inverted() ? MotionSigns::Pull : MotionSigns::Push) {
        // These replace SDL's own window resize handler: the page, not SDL, sizes the canvas.
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &WebBackend::onResize);
        emscripten_set_devicemotion_callback(this, false, &WebBackend::onMotion);
        fitToWindow();
        portraitCard_ = gemwood_portrait_card_shown() != 0;
    }
    ~WebBackend() override {
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, false, nullptr);
        emscripten_set_devicemotion_callback(nullptr, false, nullptr);
    }

    void poll(std::vector<RawInput>& out) override {
        WindowBackend::poll(out);
        out.insert(out.end(), pending_.begin(), pending_.end());
        pending_.clear();
        // What was typed into the page's own text field: text, or the keys that edit it.
        int isKey = 0;
        while (char* typed = gemwood_field_take(&isKey)) {
            RawInput in = RawInput::of(isKey ? RawInput::Kind::Key : RawInput::Kind::FieldText);
            in.key = typed;
            std::free(typed);
            if (!isKey) {
                out.push_back(in);
                continue;
            }
            in.down = true;
            out.push_back(in);
            in.down = false;
            out.push_back(in);
        }
    }
    // The page's own text field over the game's, so that a phone brings up its keyboard.
    void setTextField(bool open, const Bounds& rect, const std::string& text) override {
        if (!open) {
            gemwood_field_close();
            return;
        }
        gemwood_field_open(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, text.c_str());
    }
    // The page's animation frames pace the ticks (Engine::browserFrame).
    void waitFor(Time) override {}
    // The page asks for full screen at the first touch; F11 is the browser's own.
    void toggleFullscreen() override {}
    void setScreenSaver(bool enabled) override { gemwood_keep_awake(enabled ? 0 : 1); }
    void commitDocuments() override { gemwood_storage_sync(); }
    DocumentsState documentsState() const override {
        const int state = gemwood_storage_state();
        return state >= 0 && state < static_cast<int>(kDocumentsStates.size()) ? kDocumentsStates[state]
                                                                               : DocumentsState::Refused;
    }
    void askToKeepDocuments() override { gemwood_storage_persist(); }
    void setBackdrop(Color c) override { gemwood_set_backdrop(c.r, c.g, c.b); }
    void share(const std::string& file, const std::string& text) override { gemwood_share(file.c_str(), text.c_str()); }
    bool awaitsTilt() const override { return !motionSeen_; }
    bool offersBackups() const override { return true; }
    void saveBackup(const std::string& text) override { gemwood_backup_save(text.c_str()); }
    void pickBackup(std::size_t maxBytes) override { gemwood_backup_pick(static_cast<double>(maxBytes)); }
    bool takePickedBackup(std::string& bytes) override {
        int length = 0;
        char* picked = gemwood_backup_take(&length);
        if (!picked) return false;
        bytes.assign(picked, static_cast<std::size_t>(length));
        std::free(picked);
        return true;
    }
    void restartFromRecords() override { gemwood_records_restored(); }

protected:
    void translate(const SDL_Event& e, std::vector<RawInput>& out) override {
        // A hidden page (another tab, a locked phone) is a phone's suspend.
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_HIDDEN)
            return out.push_back(RawInput::of(RawInput::Kind::FocusLost));
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SHOWN)
            return out.push_back(RawInput::of(RawInput::Kind::FocusGained));
        WindowBackend::translate(e, out);
    }

private:
    void fitToWindow() {
        const double windowW = EM_ASM_DOUBLE({ return window.innerWidth; });
        const double windowH = EM_ASM_DOUBLE({ return window.innerHeight; });
        const double w = std::max(1.0, std::floor(std::min(windowW, windowH * kPictureAspect)));
        const double h = std::max(1.0, std::floor(w / kPictureAspect));
        // SDL gives the canvas w x h times the pixel ratio in pixels; the page shows it at w x h.
        SDL_SetWindowSize(window(), static_cast<int>(w), static_cast<int>(h));
        emscripten_set_element_css_size(kCanvas, w, h);
    }

    static EM_BOOL onResize(int, const EmscriptenUiEvent*, void* self) {
        auto& backend = *static_cast<WebBackend*>(self);
        backend.fitToWindow();
        // Turned to portrait, the page covers the game with its card: like a hidden page.
        const bool card = gemwood_portrait_card_shown() != 0;
        if (card != backend.portraitCard_)
            backend.pending_.push_back(RawInput::of(card ? RawInput::Kind::FocusLost : RawInput::Kind::FocusGained));
        backend.portraitCard_ = card;
        return EM_FALSE;
    }

    static EM_BOOL onMotion(int, const EmscriptenDeviceMotionEvent* e, void* self) {
        auto& backend = *static_cast<WebBackend*>(self);
        const MotionSample sample{e->accelerationIncludingGravityX, e->accelerationIncludingGravityY,
                                  e->accelerationIncludingGravityZ};
        if (!isReading(sample)) return EM_FALSE;
        RawInput in = RawInput::of(RawInput::Kind::Sensor);
        in.value = backend.motion_.reading(sample, gemwood_screen_angle());
        backend.pending_.push_back(in);
        backend.motionSeen_ = true;
        return EM_FALSE;
    }

    MotionTilt motion_;
    bool motionSeen_ = false;
    std::vector<RawInput> pending_;  // from the page's callbacks, for the next poll
    bool portraitCard_ = false;
};

// What ends a desktop run with a message and status 1 (a missing asset, say) must not escape
// into the page's script, which would leave the game frozen without a word: runs `work`, and
// should it fail, prints why, sets `status` to 1 and says false.
template <class Work>
bool ranWithoutFailure(int& status, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gemwood: %s\n", printable(e.what()).c_str());
        status = 1;
        return false;
    }
}

}  // namespace

std::unique_ptr<Backend> makeWindowBackend(const WindowOptions&) { return std::make_unique<WebBackend>(); }

// The package carries the bold face only: the labels' one font, Liberation Sans Bold cut to
// its Latin letters and renamed as its licence asks of a changed font (the same glyphs and
// metrics). The help page is the browser's own HTML and uses the browser's fonts.
FontFile findSansFont(const Assets& assets, bool, bool) {
    try {
        return FontFile{assets.resolve("GemwoodLabels-Bold.ttf").string(), kSansFamily};
    } catch (const AssetError&) {
        return FontFile{};
    }
}

// The page's package, which the runtime unpacks at /assets before the game starts.
Assets Assets::forRunningProgram() { return Assets({"/assets"}); }

// The page mounts the browser's lasting store here before the game starts.
std::filesystem::path defaultDocumentsDir() { return "/data"; }

// Pictures are made in memory and handed to the page, which shares or downloads them.
std::filesystem::path defaultPicturesDir(bool) { return "/tmp"; }

void Engine::runInBrowser(const std::function<void(Engine&)>& startup, std::function<void(int)> finished) {
    browserFinished_ = std::move(finished);
    browserStartMs_ = emscripten_get_now();
    bool started = false;
    if (!ranWithoutFailure(status_, [&] { started = step(&startup, true); }) || !started) {
        endInBrowser();
        return;
    }
    gemwood_frame_drawn(emscripten_get_now() - browserStartMs_);
    emscripten_set_main_loop_arg([](void* engine) { static_cast<Engine*>(engine)->browserFrame(); }, this, 0, 0);
}

void Engine::browserFrame() {
    if (!ranWithoutFailure(status_, [this] { runDueTicks(); })) endInBrowser();
}

void Engine::runDueTicks() {
    const double frameStart = emscripten_get_now();
    if (options_.headless) {
        do {
            if (!step(nullptr, false)) return endInBrowser();
        } while (emscripten_get_now() - frameStart < kVirtualClockFrameMs);
        return;
    }
    double elapsed = frameStart - browserStartMs_;
    const double behind = elapsed - Time::ofTick(tick_).ms();
    if (behind > static_cast<double>(Backend::kMaxLagMs)) {
        browserStartMs_ += behind;
        elapsed -= behind;
    }
    bool drew = false;
    for (int ran = 0; ran < kMaxTicksPerFrame && Time::ofTick(tick_).ms() <= elapsed; ++ran) {
        // Only the last tick of the frame is drawn: the page shows one picture a frame.
        const bool last = ran + 1 == kMaxTicksPerFrame || Time::ofTick(tick_ + 1).ms() > elapsed;
        if (!step(nullptr, last)) return endInBrowser();
        drew = drew || last;
    }
    if (drew) gemwood_frame_drawn(emscripten_get_now() - frameStart);
}

void Engine::endInBrowser() {
    emscripten_cancel_main_loop();
    const int status = finish();
    gemwood_exit(status);
    if (browserFinished_) browserFinished_(status);
}

}  // namespace engine
