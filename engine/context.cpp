/*
 * Passes a scene-side caller's requests on to the engine, adding the owner where one is needed.
 * The accessors hand out the engine's own subsystems by reference, so contexts on one engine work
 * on the same objects. Calls that register something, such as timers, tweens, listeners, buttons
 * and focus entries, put owner_ first, which ties the entry to this context's owner without the
 * caller naming it. Callbacks are taken by value and moved on, so nothing is kept here after the
 * call.
 */
#include "engine/context.hpp"

#include "engine/engine.hpp"

namespace engine {

Display& Context::display() { return engine_.display(); }
Audio& Context::audio() { return engine_.audio(); }
Physics& Context::physics() { return engine_.physics(); }
Widgets& Context::widgets() { return engine_.widgets(); }
Device& Context::device() { return engine_.device(); }
WebView& Context::webView() { return engine_.webView(); }
Trace& Context::trace() { return engine_.trace(); }
SceneManager& Context::scenes() { return engine_.scenes(); }
// Reached through the device, so this is the same generator as device().random(): a draw through
// either moves the sequence on for both.
Random& Context::random() { return engine_.device().random(); }
Time Context::now() const { return engine_.now(); }
std::int64_t Context::tick() const { return engine_.tick(); }

Timers::Id Context::after(std::int64_t delayMs, Timers::Fn fn) { return engine_.timers().after(owner_, delayMs, std::move(fn)); }
Timers::Id Context::every(std::int64_t periodMs, Timers::Fn fn) { return engine_.timers().every(owner_, periodMs, std::move(fn)); }
// Goes by the id alone, as returned by after() or every(); owner_ takes no part, unlike in the
// listener removals.
void Context::cancelTimer(Timers::Id id) { engine_.timers().cancel(id); }

Tweens::Id Context::tween(Node node, std::int64_t durationMs, Easing easing, TweenTo target, Tweens::Fn onComplete) {
    return engine_.tweens().to(owner_, node, durationMs, easing, target, std::move(onComplete));
}

void Context::addFrameListener(std::string_view name, std::function<void()> fn) { engine_.frameListeners().add(owner_, name, std::move(fn)); }
// Passes the same owner_ and name pair that addFrameListener registered with, so the name must
// match the one given there. The other listener kinds pair up likewise, each in its own engine
// list.
void Context::removeFrameListener(std::string_view name) { engine_.frameListeners().remove(owner_, name); }
void Context::addTouchListener(std::string_view name, std::function<void(const TouchEvent&)> fn) {
    engine_.touchListeners().add(owner_, name, std::move(fn));
}
void Context::removeTouchListener(std::string_view name) { engine_.touchListeners().remove(owner_, name); }
void Context::addTiltListener(std::string_view name, std::function<void(const TiltEvent&)> fn) {
    engine_.tiltListeners().add(owner_, name, std::move(fn));
}
void Context::removeTiltListener(std::string_view name) { engine_.tiltListeners().remove(owner_, name); }
void Context::addSystemListener(std::string_view name, std::function<void(SystemEvent)> fn) {
    engine_.systemListeners().add(owner_, name, std::move(fn));
}
void Context::removeSystemListener(std::string_view name) { engine_.systemListeners().remove(owner_, name); }
void Context::addKeyListener(std::string_view name, std::function<void(const KeyEvent&)> fn) {
    engine_.keyListeners().add(owner_, name, std::move(fn));
}
void Context::removeKeyListener(std::string_view name) { engine_.keyListeners().remove(owner_, name); }
void Context::addTextListener(std::string_view name, std::function<void(const TextEvent&)> fn) {
    engine_.textListeners().add(owner_, name, std::move(fn));
}
void Context::removeTextListener(std::string_view name) { engine_.textListeners().remove(owner_, name); }
// Carries no owner_, so the rate is set on the engine and not for this context alone.
void Context::setAccelerometerRate(int hz) { engine_.setAccelerometerRate(hz); }

void Context::captureInputsFromNextTick() { engine_.captureInputsFromNextTick(); }
InputCapture Context::takeInputCapture() { return engine_.takeInputCapture(); }

// Supplies owner_ itself; a caller going through widgets() directly has to pass an owner.
ImageButton Context::newImageButton(Node parent, const ImageButtonSpec& spec, std::function<void(ImageButton)> onRelease) {
    return engine_.widgets().newImageButton(owner_, parent, spec, std::move(onRelease));
}

void Context::addFocusable(std::string_view id, Node node, Focus::Press press, Focus::Adjust adjust) {
    engine_.focus().add(owner_, id, node, std::move(press), std::move(adjust));
}
void Context::addFocusLayer(Node root, Focus::Back back) { engine_.focus().addLayer(owner_, root, std::move(back)); }
void Context::setFocusBack(Focus::Back back) { engine_.focus().setBack(owner_, std::move(back)); }
Focus& Context::focus() { return engine_.focus(); }

}  // namespace engine
