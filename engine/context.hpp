#pragma once
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/audio.hpp"
#include "engine/device.hpp"
#include "engine/display.hpp"
#include "engine/focus.hpp"
#include "engine/input.hpp"
#include "engine/input_stream.hpp"
#include "engine/owner.hpp"
#include "engine/physics.hpp"
#include "engine/timers.hpp"
#include "engine/trace.hpp"
#include "engine/tweens.hpp"
#include "engine/webview.hpp"
#include "engine/widgets.hpp"

namespace engine {

class Engine;
class SceneManager;

// What a scene's code (or the application's) works with. Every timer, tween and listener
// made through a context belongs to its owner, and dies with it.
class Context {
public:
    Context(Engine& engine, Owner owner, Node group) : engine_(engine), owner_(owner), group_(group) {}
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    Owner owner() const { return owner_; }
    // The scene's group (for the application: the stage).
    Node group() const { return group_; }

    Display& display();
    Audio& audio();
    Physics& physics();
    Widgets& widgets();
    Device& device();
    // The web popup; a page opened from a scene stays until someone closes it.
    WebView& webView();
    Trace& trace();
    SceneManager& scenes();
    Random& random();
    Time now() const;
    std::int64_t tick() const;

    Timers::Id after(std::int64_t delayMs, Timers::Fn fn);
    Timers::Id every(std::int64_t periodMs, Timers::Fn fn);
    void cancelTimer(Timers::Id id);

    Tweens::Id tween(Node node, std::int64_t durationMs, Easing easing, TweenTo target, Tweens::Fn onComplete = {});

    // Listeners by name; adding one twice or removing a missing one is harmless.
    void addFrameListener(std::string_view name, std::function<void()> fn);
    void removeFrameListener(std::string_view name);
    // Screen-wide touches, after the objects under the touch have had it.
    void addTouchListener(std::string_view name, std::function<void(const TouchEvent&)> fn);
    void removeTouchListener(std::string_view name);
    void addTiltListener(std::string_view name, std::function<void(const TiltEvent&)> fn);
    void removeTiltListener(std::string_view name);
    void addSystemListener(std::string_view name, std::function<void(SystemEvent)> fn);
    void removeSystemListener(std::string_view name);
    void addKeyListener(std::string_view name, std::function<void(const KeyEvent&)> fn);
    void removeKeyListener(std::string_view name);
    // What is typed into the open text field (Device::openTextField).
    void addTextListener(std::string_view name, std::function<void(const TextEvent&)> fn);
    void removeTextListener(std::string_view name);
    // Readings arrive at 73 a second once a rate is asked for.
    void setAccelerometerRate(int hz);
    // Every input from the next tick on is captured, until takeInputCapture (see InputCapture).
    void captureInputsFromNextTick();
    InputCapture takeInputCapture();

    // An image button, which also joins the focus order (see Focus).
    ImageButton newImageButton(Node parent, const ImageButtonSpec& spec, std::function<void(ImageButton)> onRelease);

    // Keyboard and controller focus (see Focus): `node` joins the order; Enter, Space or A
    // run `press`, and with `adjust`, left and right step its value.
    void addFocusable(std::string_view id, Node node, Focus::Press press, Focus::Adjust adjust = {});
    // An overlay that keeps the focus inside `root` while it shows; Escape or B run `back`.
    void addFocusLayer(Node root, Focus::Back back = {});
    // What Escape or B do on this screen; `back` returns false when there is nothing to go back to.
    void setFocusBack(Focus::Back back);
    Focus& focus();

private:
    Engine& engine_;
    Owner owner_;
    Node group_;
};

}  // namespace engine
