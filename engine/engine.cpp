#include "engine/engine.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/printable.hpp"

namespace engine {

Engine::Engine(RunOptions options, Assets assets)
    : options_(std::move(options)), assets_(std::move(assets)), audio_(assets_, trace_) {
    if (!options_.trace.empty() && !trace_.open(options_.trace, kInBrowser ? kTraceLinePrefix : ""))
        throw std::runtime_error("cannot open the trace " + options_.trace + " (" +
                                 std::generic_category().message(errno) + ")");
    if (options_.rulesOnly) options_.headless = true;
    if (options_.rulesOnly) backend_ = makeRulesOnlyBackend();
    else if (options_.headless) backend_ = makeHeadlessBackend(options_.realtime);
    else backend_ = makeWindowBackend(WindowOptions{960, 640, options_.fullscreen});
    canvas_ = options_.rulesOnly ? std::make_unique<Canvas>(assets_) : std::make_unique<Canvas>(backend_->renderer(), assets_);
    display_ = std::make_unique<Display>(*canvas_);
    tweens_ = std::make_unique<Tweens>(*display_);
    physics_ = std::make_unique<Physics>(*display_);
    display_->setReleaseHook([this](NodeId id) { physics_->removeBody(id); });
    focus_ = std::make_unique<Focus>(*display_, trace_);
    widgets_ = std::make_unique<Widgets>(*display_, *focus_, trace_);
    device_ = std::make_unique<Device>(options_.device, *backend_, *canvas_, trace_);
    webView_ = std::make_unique<WebView>(*canvas_, assets_, trace_, [this](const std::string& url) { device_->openUrl(url); });
    // The page belongs to the scene on screen: while a change holds the new scene off
    // screen, its page waits with it.
    display_->setOverlay(
        [this] {
            webView_->hold(scenes_ && scenes_->changing());
            webView_->draw();
        },
        [this](const TouchEvent& touch) {
            webView_->hold(scenes_ && scenes_->changing());
            return webView_->touch(touch, now());
        });
    display_->setOverlayCover([this] { return webView_->cover(); });
    device_->random().seed(options_.device.baseSeed);
    app_ = std::make_unique<Context>(*this, kAppOwner, display_->stage());
    if (!options_.record.empty()) {
        recording_ = std::fopen(options_.record.c_str(), "a");
        if (!recording_)
            throw std::runtime_error("cannot write the recording " + options_.record + " (" +
                                     std::generic_category().message(errno) + ")");
    }
    net_ = options_.network && !options_.rulesOnly ? makeNet() : makeNoNet();
    if (options_.rulesOnly) audio_.useNamesOnly();
    else audio_.open(options_.headless);
}

Engine::~Engine() {
    net_.reset();  // what is under way is dropped, however slow the server
    if (recording_) std::fclose(recording_);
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
    text_.removeAll(owner);
    netAnswerListeners_.removeAll(owner);
    focus_->removeAll(owner);
}

int Engine::run(const std::function<void(Engine&)>& startup) {
    // Tick 0 is the start-up: it builds the first scene, which the next tick shows.
    if (step(&startup, true)) {
        do backend_->waitFor(Time::ofTick(tick_));
        while (step(nullptr, true));
    }
    return finish();
}

bool Engine::step(const std::function<void(Engine&)>* startup, bool present) {
    trace_.setTick(tick_);
    const Time now = Time::ofTick(tick_);
    timers_.setNow(now, tick_);
    tweens_->setNow(now);
    audio_.update(now);
    device_->setGameSeconds(now.wholeMs() / 1000);
    runTick(startup, present);
    if (const int error = trace_.takeWriteError(); error != 0) failWrite("trace", options_.trace, error);
    if (quit_ || device_->quitRequested()) return false;
    if (options_.frames && tick_ >= *options_.frames) return false;
    ++tick_;
    return true;
}

int Engine::finish() {
    if (!options_.screenshot.empty()) {
        drawFrame();
        writeScreenshot(options_.screenshot);
    }
    if (recording_) {
        ScriptCommand quit;
        quit.kind = InputKind::Quit;
        quit.timeMs = now().wholeMs();
        record(quit);
    }
    if (scenes_) scenes_->shutdown();
    display_->releaseRemoved();
    backend_->commitDocuments();
    if (const int error = trace_.takeWriteError(); error != 0) failWrite("trace", options_.trace, error);
    return status_;
}

void Engine::input(ScriptCommand command) {
    command.timeMs = now().wholeMs();
    injected_.push_back(std::move(command));
}

InputCapture Engine::takeInputCapture() {
    captureFrom_.reset();
    return capture_.take();
}

void Engine::record(const ScriptCommand& c) {
    if (!recording_) return;
    // A recording cut short would replay as a different session: the run ends instead.
    if (std::fputs((formatCommand(c) + "\n").c_str(), recording_) < 0 || std::fflush(recording_) != 0) {
        const int error = errno;
        std::fclose(recording_);
        recording_ = nullptr;
        failWrite("recording", options_.record, error);
    }
}

void Engine::failWrite(std::string_view what, const std::string& file, int error) {
    status_ = 1;
    quit_ = true;
    if (writeFailed_) return;
    writeFailed_ = true;
    const std::string where = file == "-" || file == kConsoleDump ? "to the standard output" : printable(file);
    std::fprintf(stderr, "cannot write the %.*s %s (%s)\n", static_cast<int>(what.size()), what.data(), where.c_str(),
                 std::generic_category().message(error).c_str());
}

std::string stateHash(const Json& dump) {
    std::uint64_t h = 1469598103934665603ull;
    // A value file may hold any bytes, and they reach the state; invalid UTF-8 is replaced
    // rather than thrown on (valid text hashes exactly as before).
    for (const char ch : dump.dump(-1, ' ', false, Json::error_handler_t::replace)) {
        h ^= static_cast<unsigned char>(ch);
        h *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

void Engine::checkState(const ScriptCommand& c) {
    const std::string hash = stateHash(dump());
    if (hash == c.file) return;
    std::fprintf(stderr, "replay diverged at %lld ms (tick %lld): the state hash is %s, the recording has %s\n",
                 static_cast<long long>(c.timeMs), static_cast<long long>(tick_), hash.c_str(), c.file.c_str());
    status_ = 1;
    quit_ = true;
}

void Engine::runTick(const std::function<void(Engine&)>* startup, bool present) {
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
    webView_->update();
    focus_->update(tick_);
    // 6. Physics: positions in, one step, overlap reports out.
    physics_->step(1.0 / Time::kTicksPerSecond);
    // The pictures the tick asked for are decoded together, drawn or not, so that a bad
    // file stops the start in every mode.
    canvas_->finishLoads();
    // 7. Draw: every tick in a window; headless only when a picture is due.
    const bool pictureDue = !pendingScreenshots_.empty() || (options_.profile && options_.profile->drawEveryFrame);
    const bool presentNow = present && !options_.headless;
    if (presentNow || pictureDue) drawFrame();
    // 8. Screenshots and dumps.
    for (const auto& file : pendingScreenshots_) writeScreenshot(file);
    for (const auto& file : pendingDumps_) {
        if (file == kConsoleDump) {
            // One line on the console, where a browser's page can pick it up.
            const std::string line = printableJson(dump());
            if (std::printf("%s%s\n", kDumpLinePrefix, line.c_str()) < 0 || std::fflush(stdout) != 0)
                failWrite("dump", file, errno);
            continue;
        }
        std::ofstream out(file);
        out << dump().dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
        out.close();
        if (!out) failWrite("dump", file, errno);
    }
    pendingScreenshots_.clear();
    pendingDumps_.clear();
    for (const auto& c : pendingChecks_) checkState(c);
    pendingChecks_.clear();
    if (recording_ && tick_ % Time::kTicksPerSecond == 0) {
        ScriptCommand check;
        check.kind = InputKind::Check;
        check.timeMs = now().wholeMs();
        check.file = stateHash(dump());
        record(check);
    }
    if (presentNow) backend_->present();
    // The safe point: objects removed during the tick are freed now.
    display_->releaseRemoved();
    // What the game wrote this tick is made to last before the next tick (a browser keeps
    // its files in memory until then).
    if (device_->takeDocumentWrites()) backend_->commitDocuments();
    if (options_.profile && options_.profile->afterTick) options_.profile->afterTick(*this);
}

void Engine::deliverInputs() {
    const Time now = Time::ofTick(tick_);
    if (captureFrom_ == tick_) {
        capture_.begin(tick_, tiltSource_.state());
        captureFrom_.reset();
    }
    if (!accelerometerOn_) {
        while (accelerometerReadingDue(nextReading_, now)) ++nextReading_;
    }
    // The network's answers of since the last tick come first.
    netAnswers_.clear();
    net_->poll(netAnswers_);
    for (const HttpAnswer& answer : netAnswers_) netAnswerListeners_.dispatch(answer);
    // The autopilot decides first; its inputs carry this tick's whole milliseconds and take
    // their place among the script's lines and the readings exactly as a replay of them would.
    if (options_.autopilot) options_.autopilot(*this);
    platformInput_.clear();
    backend_->poll(platformInput_);
    for (const auto& in : platformInput_) deliverPlatformInput(in);
    deliverTiltDevices();
    const auto& script = options_.script;
    for (;;) {
        const bool commandDue = nextCommand_ < script.size() && Time::ofMs(script[nextCommand_].timeMs) <= now;
        const bool injectedDue = nextInjected_ < injected_.size();
        const bool readingDue = accelerometerOn_ && accelerometerReadingDue(nextReading_, now);
        if (!commandDue && !injectedDue && !readingDue) break;
        const double readingMs = readingDue ? accelerometerReadingMs(nextReading_) : 1e300;
        const double commandMs = commandDue ? static_cast<double>(script[nextCommand_].timeMs) : 1e300;
        const double injectedMs = injectedDue ? static_cast<double>(injected_[nextInjected_].timeMs) : 1e300;
        // At the same moment: script lines, then the autopilot's inputs, then the reading.
        if (commandDue && commandMs <= injectedMs && commandMs <= readingMs) {
            deliverCommand(script[nextCommand_++]);
        } else if (injectedDue && injectedMs <= readingMs) {
            deliverCommand(injected_[nextInjected_++]);
        } else {
            const TiltEvent reading = tiltSource_.next(1000.0 / kAccelerometerHz);
            ++nextReading_;
            tilt_.dispatch(reading);
        }
    }
    injected_.clear();
    nextInjected_ = 0;
}

void Engine::deliverCommand(const ScriptCommand& c) {
    if (c.kind != InputKind::Screenshot && c.kind != InputKind::Dump && c.kind != InputKind::Check &&
        c.kind != InputKind::Quit) {
        record(c);
        capture_.append(c, tick_);
    }
    switch (c.kind) {
        case InputKind::Tilt: tiltSource_.setScriptGravity(c.gravity); break;
        case InputKind::Sensor: tiltSource_.setSensor(c.gravity); break;
        case InputKind::Stick: tiltSource_.setStick(c.gravity); break;
        case InputKind::Touch: deliverTouch(TouchEvent{c.phase, c.x, c.y}); break;
        case InputKind::Suspend: deliverSystem(SystemEvent::Suspend); break;
        case InputKind::Resume: deliverSystem(SystemEvent::Resume); break;
        case InputKind::Exit: deliverSystem(SystemEvent::Exit); break;
        case InputKind::KeyDown: deliverKey(c.key, true); break;
        case InputKind::KeyUp: deliverKey(c.key, false); break;
        case InputKind::Text:
        case InputKind::FieldText:
            if (device_->textFieldOpen()) text_.dispatch(TextEvent{c.file, c.kind == InputKind::FieldText});
            break;
        case InputKind::Alert: widgets_->answerAlert(c.button); break;
        case InputKind::Screenshot: pendingScreenshots_.push_back(c.file); break;
        case InputKind::Dump: pendingDumps_.push_back(c.file); break;
        case InputKind::Check: pendingChecks_.push_back(c); break;
        case InputKind::Quit: quit_ = true; break;
    }
}

void Engine::deliverPlatformInput(const RawInput& in) {
    // What a script could say goes in as an input of this tick, so that a recording of the
    // session replays it exactly; the rest acts at once.
    ScriptCommand c;
    switch (in.kind) {
        case RawInput::Kind::Touch:
            // A window sends motion only while the button is down; drop strays.
            if (in.phase != TouchPhase::Began && !platformTouchDown_) return;
            platformTouchDown_ = in.phase != TouchPhase::Ended;
            c.kind = InputKind::Touch;
            c.phase = in.phase;
            c.x = in.x;
            c.y = in.y;
            input(c);
            break;
        case RawInput::Kind::Key:
            c.kind = in.down ? InputKind::KeyDown : InputKind::KeyUp;
            c.key = in.key;
            input(c);
            break;
        case RawInput::Kind::Text:
        case RawInput::Kind::FieldText:
            c.kind = in.kind == RawInput::Kind::Text ? InputKind::Text : InputKind::FieldText;
            c.file = in.key.substr(0, 256);
            if (!c.file.empty() || c.kind == InputKind::FieldText) input(c);
            break;
        case RawInput::Kind::Close:
            // The window's close button always quits, after telling the listeners.
            c.kind = InputKind::Exit;
            input(c);
            quit_ = true;
            break;
        case RawInput::Kind::FocusLost:
            c.kind = InputKind::Suspend;
            input(c);
            break;
        case RawInput::Kind::FocusGained:
            c.kind = InputKind::Resume;
            input(c);
            break;
        // A poll may bring many readings; the latest of each goes in once the poll is done.
        case RawInput::Kind::Stick: polledStick_ = in.value; break;
        case RawInput::Kind::Sensor: polledSensor_ = in.value; break;
        case RawInput::Kind::Resized: canvas_->updateOutputSize(); break;
        case RawInput::Kind::Wheel:
            // An open alert covers the page, as it covers everything else.
            if (!widgets_->alertOpen()) webView_->wheel(in.x, in.y, in.value);
            break;
    }
}

void Engine::deliverTiltDevices() {
    const TiltState& held = tiltSource_.state();
    ScriptCommand c;
    if (polledSensor_ && std::isfinite(*polledSensor_) &&
        std::abs(*polledSensor_ * kTiltStepsPerG - held.sensorSteps) >= kSensorHysteresisSteps) {
        c.kind = InputKind::Sensor;
        c.gravity = *polledSensor_;
        input(c);
    }
    if (polledStick_ && tiltSteps(std::clamp(*polledStick_, -1.0, 1.0)) != held.stickSteps) {
        c.kind = InputKind::Stick;
        c.gravity = *polledStick_;
        input(c);
    }
    polledSensor_.reset();
    polledStick_.reset();
}

void Engine::deliverTouch(const TouchEvent& touch) {
    if (touch.phase == TouchPhase::Began) {
        touchDown_ = true;
        focus_->touched();
    }
    if (touch.phase == TouchPhase::Ended) touchDown_ = false;
    if (display_->deliverTouch(touch)) return;
    touch_.dispatch(touch);
}

void Engine::deliverKey(std::string_view key, bool down) {
    if (key == "f11") {
        if (down) backend_->toggleFullscreen();
        return;
    }
    // The steering keys always follow the key's state, so that none sticks when a menu
    // takes the key.
    if (key == "left" || key == "a") tiltSource_.setKey(false, down);
    if (key == "right" || key == "d") tiltSource_.setKey(true, down);
    // While a text field is open, the keys that type are its text, not presses of the menus.
    if (device_->textFieldOpen() && (key == "space" || key == "a" || key == "d" || key == "p")) return;
    const KeyEvent event{key, down};
    if (focus_->handleKey(event)) return;
    if (widgets_->alertOpen()) return;  // an open alert takes every key
    keys_.dispatch(event);
}

void Engine::deliverSystem(SystemEvent event) { system_.dispatch(event); }

void Engine::drawFrame() {
    if (!canvas_->draws()) return;
    Profile* profile = options_.profile;
    if (!profile) {
        display_->draw();
        return;
    }
    if (profile->captureDrawList) profile->drawList.clear();
    canvas_->setDrawList(profile->captureDrawList ? &profile->drawList : nullptr);
    const auto start = std::chrono::steady_clock::now();
    display_->draw();
    canvas_->flush();
    profile->drawMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    canvas_->setDrawList(nullptr);
}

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
    const Bounds page = webView_->rect();
    out["webView"] = {{"open", webView_->isOpen()},
                      {"rect", {page.left, page.top, page.right, page.bottom}},
                      {"scrollY", webView_->scrollY()},
                      {"maxScrollY", webView_->maxScrollY()}};
    // Only while a key has shown the mark: a session without keys dumps as it always did.
    if (Json focused = focus_->dump(); !focused.is_null()) out["focus"] = std::move(focused);
    Scene* scene = scenes_ ? scenes_->current() : nullptr;
    out["state"] = scene ? scene->state() : Json::object();
    return out;
}

}  // namespace engine
