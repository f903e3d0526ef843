#pragma once
// The SDL window shared by the desktop's and the browser's backends; for the engine's own
// sources only (it includes SDL).
#include <vector>

#include "engine/backend.hpp"
#include "engine/sdl_handles.hpp"

namespace engine {

// A window with its renderer, and the platform's events as inputs: the mouse and one finger
// as the touch, the game's keys, a controller's stick and buttons, focus and size changes.
class WindowBackend : public Backend {
public:
    // Starts SDL's `subsystems` and opens a window of `width` x `height` with `windowFlags`;
    // throws std::runtime_error when that fails. Where `refuseInvisible`, a video driver
    // that shows nothing counts as a failure unless it was asked for by name.
    WindowBackend(Uint32 subsystems, int width, int height, Uint32 windowFlags, bool refuseInvisible);
    ~WindowBackend() override;

    bool headless() const override { return false; }
    SDL_Renderer* renderer() override { return renderer_.get(); }
    void poll(std::vector<RawInput>& out) override;
    void present() override;
    void setScreenSaver(bool enabled) override;
    void openUrl(const std::string& url) override;
    void share(const std::string& file, const std::string& text) override;
    void setTextField(bool open, const Bounds& rect, const std::string& text) override;

protected:
    SDL_Window* window() const { return window_.get(); }
    // One event of the platform's as the engine's inputs; the backends add their own.
    virtual void translate(const SDL_Event& e, std::vector<RawInput>& out);
    // A point in the window's coordinates as a logical point of the picture, which keeps its
    // 3:2 shape between bars; false when the point lies in a bar.
    bool toLogical(double px, double py, double& x, double& y) const;

private:
    // A stick axis as a pair of keys: `held` is -1, 0 or 1, the key pressed now.
    static void stickKeys(int& held, double value, const char* negative, const char* positive, std::vector<RawInput>& out);

    Uint32 subsystems_;
    int stickX_ = 0, stickY_ = 0;
    sdl::Window window_;
    sdl::Renderer renderer_;
    sdl::Controller controller_;
    // One finger at a time, as on a phone: the others are ignored until it lifts.
    SDL_FingerID finger_ = 0;
    bool fingerDown_ = false;
};

}  // namespace engine
