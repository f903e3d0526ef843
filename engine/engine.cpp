#include "engine/engine.hpp"

#include <SDL.h>

#include <cstdio>
#include <fstream>

namespace engine {

Engine::Engine(RunOptions options, Assets assets)
    : options_(std::move(options)), assets_(std::move(assets)), audio_(assets_, trace_) {
    if (!options_.trace.empty() && !trace_.open(options_.trace))
        std::fprintf(stderr, "cannot open the trace %s\n", options_.trace.c_str());
    if (options_.headless) backend_ = makeHeadlessBackend();
    else backend_ = makeWindowBackend(WindowOptions{960, 640, options_.fullscreen});
    canvas_ = std::make_unique<Canvas>(backend_->renderer(), assets_);
    display_ = std::make_unique<Display>(*canvas_);
    tweens_ = std::make_unique<Tweens>(*display_);
    physics_ = std::make_unique<Physics>(*display_);
    display_->setReleaseHook([this](NodeId id) { physics_->removeBody(id); });
    widgets_ = std::make_unique<Widgets>(*display_, trace_);
    device_ = std::make_unique<Device>(options_.device, *backend_, trace_);
    device_->random().seed(options_.device.baseSeed);
    app_ = std::make_unique<Context>(*this, kAppOwner, display_->stage());
    audio_.open(options_.headless);
}

Engine::~Engine() {
    scenes_.reset();
    app_.reset();
    audio_.close();
}

void Engine::placeSceneView(Node parent) {
    Node view = display_->newGroup(parent);
    scenes_ = std::make_unique<SceneManager>(*this, view);
}

void Engine::releaseOwner(Owner owner) {
    timers_.cancelAll(owner);
    tweens_->cancelAll(owner);
    frame_.removeAll(owner);
    touch_.removeAll(owner);
    tilt_.removeAll(owner);
    system_.removeAll(owner);
    keys_.removeAll(owner);
}

int Engine::run(const std::function<void(Engine&)>& startup) {
    // Tick 0 is the start-up: it builds the first scene, which the next tick shows.
    for (;;) {
        trace_.setTick(tick_);
        const Time now = Time::ofTick(tick_);
        timers_.setNow(now, tick_);
        tweens_->setNow(now);
        audio_.update(now);
        device_->setGameSeconds(now.wholeMs() / 1000);
        runTick(tick_ == 0 ? &startup : nullptr);
        if (quit_ || device_->quitRequested()) break;
        if (options_.frames && tick_ >= *options_.frames) break;
        ++tick_;
        backend_->waitFor(Time::ofTick(tick_));
    }
    if (!options_.screenshot.empty()) {
        drawFrame();
        writeScreenshot(options_.screenshot);
    }
    if (scenes_) scenes_->shutdown();
    display_->releaseRemoved();
    return 0;
}

void Engine::runTick(const std::function<void(Engine&)>* startup) {
    // 1. Finish a pending scene change. Tick 0 has none: it runs the start-up instead,
    // whose first scene the next tick shows.
    if (scenes_) scenes_->finishChange();
    if (startup) (*startup)(*this);
    // 2. Inputs that are due, in time order.
    deliverInputs();
    // 3. Timers.
    timers_.runDue();
    // 4. Frame listeners.
    frame_.dispatch();
    // 5. Tweens, then sprite animations.
    tweens_->update();
    display_->advanceAnimations();
    // 6. Physics: positions in, one step, overlap reports out.
    physics_->step(1.0 / Time::kTicksPerSecond);
    // 7. Draw: every tick in a window; headless only when a picture is due.
    const bool pictureDue = !pendingScreenshots_.empty();
    if (!options_.headless || pictureDue) drawFrame();
    // 8. Screenshots and dumps.
    for (const auto& file : pendingScreenshots_) writeScreenshot(file);
    for (const auto& file : pendingDumps_) {
        std::ofstream out(file);
        out << dump().dump(2) << '\n';
        if (!out) std::fprintf(stderr, "cannot write the dump %s\n", file.c_str());
    }
    pendingScreenshots_.clear();
    pendingDumps_.clear();
    if (!options_.headless) backend_->present();
    // The safe point: objects removed during the tick are freed now.
    display_->releaseRemoved();
}

void Engine::deliverInputs() {
    const Time now = Time::ofTick(tick_);
    if (!accelerometerOn_) {
        while (accelerometerReadingDue(nextReading_, now)) ++nextReading_;
    }
    const auto& script = options_.script;
    for (;;) {
        const bool commandDue = nextCommand_ < script.size() && Time::ofMs(script[nextCommand_].timeMs) <= now;
        const bool readingDue = accelerometerOn_ && accelerometerReadingDue(nextReading_, now);
        if (!commandDue && !readingDue) break;
        // A script line and a reading at the same moment: the line first.
        if (commandDue && (!readingDue || static_cast<double>(script[nextCommand_].timeMs) <=
                                              accelerometerReadingMs(nextReading_))) {
            deliverCommand(script[nextCommand_++]);
        } else {
            const TiltEvent reading = tiltSource_.next(1000.0 / kAccelerometerHz);
            ++nextReading_;
            tilt_.dispatch(reading);
        }
    }
    platformInput_.clear();
    backend_->poll(platformInput_);
    for (const auto& in : platformInput_) deliverPlatformInput(in);
}

void Engine::deliverCommand(const ScriptCommand& c) {
    switch (c.kind) {
        case InputKind::Tilt: tiltSource_.setScriptGravity(c.gravity); break;
        case InputKind::Touch: deliverTouch(TouchEvent{c.phase, c.x, c.y}); break;
        case InputKind::Suspend: deliverSystem(SystemEvent::Suspend); break;
        case InputKind::Resume: deliverSystem(SystemEvent::Resume); break;
        case InputKind::Exit: deliverSystem(SystemEvent::Exit); break;
        case InputKind::KeyDown: deliverKey(c.key, true); break;
        case InputKind::KeyUp: deliverKey(c.key, false); break;
        case InputKind::Alert: widgets_->answerAlert(c.button); break;
        case InputKind::Screenshot: pendingScreenshots_.push_back(c.file); break;
        case InputKind::Dump: pendingDumps_.push_back(c.file); break;
        case InputKind::Quit: quit_ = true; break;
    }
}

void Engine::deliverPlatformInput(const RawInput& in) {
    switch (in.kind) {
        case RawInput::Kind::Touch:
            // A window sends motion only while the button is down; drop strays.
            if (in.phase != TouchPhase::Began && !touchDown_) return;
            deliverTouch(TouchEvent{in.phase, in.x, in.y});
            break;
        case RawInput::Kind::Key: deliverKey(in.key, in.down); break;
        case RawInput::Kind::Close:
            // The window's close button always quits, after telling the listeners.
            deliverSystem(SystemEvent::Exit);
            quit_ = true;
            break;
        case RawInput::Kind::FocusLost: deliverSystem(SystemEvent::Suspend); break;
        case RawInput::Kind::FocusGained: deliverSystem(SystemEvent::Resume); break;
        case RawInput::Kind::Stick: tiltSource_.setStick(in.value); break;
        case RawInput::Kind::Sensor: tiltSource_.setSensor(in.value); break;
        case RawInput::Kind::Resized: canvas_->updateOutputSize(); break;
    }
}

void Engine::deliverTouch(const TouchEvent& touch) {
    if (touch.phase == TouchPhase::Began) touchDown_ = true;
    if (touch.phase == TouchPhase::Ended) touchDown_ = false;
    if (display_->deliverTouch(touch)) return;
    touch_.dispatch(touch);
}

void Engine::deliverKey(std::string_view key, bool down) {
    if (widgets_->handleKey(KeyEvent{key, down})) return;
    if (key == "f11") {
        if (down) backend_->toggleFullscreen();
        return;
    }
    if (key == "left" || key == "a") tiltSource_.setKey(false, down);
    if (key == "right" || key == "d") tiltSource_.setKey(true, down);
    keys_.dispatch(KeyEvent{key, down});
}

void Engine::deliverSystem(SystemEvent event) { system_.dispatch(event); }

void Engine::drawFrame() { display_->draw(); }

bool Engine::writeScreenshot(const std::string& file) { return canvas_->savePng(file); }

Json Engine::dump() const {
    Json out;
    out["t"] = Time::ofTick(tick_).wholeMs();
    out["f"] = tick_;
    out["scene"] = scenes_ ? std::string(scenes_->currentName()) : std::string();
    out["objects"] = display_->dumpObjects([this](NodeId id, Json& o) {
        Node node(display_.get(), id);
        if (physics_->hasBody(node)) o["body"] = physics_->isActive(node) ? "active" : "inactive";
        widgets_->decorate(id, o);
    });
    Scene* scene = scenes_ ? scenes_->current() : nullptr;
    out["state"] = scene ? scene->state() : Json::object();
    return out;
}

}  // namespace engine
