#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/audio.hpp"
#include "engine/backend.hpp"
#include "engine/canvas.hpp"
#include "engine/context.hpp"
#include "engine/device.hpp"
#include "engine/display.hpp"
#include "engine/focus.hpp"
#include "engine/input.hpp"
#include "engine/input_stream.hpp"
#include "engine/listeners.hpp"
#include "engine/net.hpp"
#include "engine/physics.hpp"
#include "engine/platform.hpp"
#include "engine/profile.hpp"
#include "engine/scenes.hpp"
#include "engine/script.hpp"
#include "engine/timers.hpp"
#include "engine/trace.hpp"
#include "engine/tweens.hpp"
#include "engine/webview.hpp"
#include "engine/widgets.hpp"

namespace engine {

// A dump to this file name goes to standard output, as one line after kDumpLinePrefix.
inline constexpr std::string_view kConsoleDump = "-";
inline constexpr const char* kDumpLinePrefix = "gemwood-dump ";
// A browser's console carries everything: the trace's lines there start with this.
inline constexpr const char* kTraceLinePrefix = "gemwood-trace ";

struct RunOptions {
    bool headless = false;
    // Headless, and nothing but the rules: no pictures, fonts, sound or platform (see
    // makeRulesOnlyBackend), for a run replayed to learn what it came to.
    bool rulesOnly = false;
    // Headless, but paced by the wall clock as a window is (for a test that talks to a real
    // server, whose answers take wall-clock time).
    bool realtime = false;
    // The platform's network for the scores service; without it every request is answered
    // at once with no answer.
    bool network = false;
    std::optional<std::int64_t> frames;  // stop once this tick has run
    std::vector<ScriptCommand> script;
    std::string screenshot;               // written after the last tick
    std::string trace;                    // "-" for standard output
    bool fullscreen = false;
    DeviceInfo device;
    // A player made of code: asked once a tick, at the start of step 2, for inputs of its
    // own, which it gives through Engine::input().
    std::function<void(Engine&)> autopilot;
    // Where every input is recorded, as script lines, with a state hash each second; the
    // file already holds the recording's header and is appended to.
    std::string record;
    // A benchmark's view of the run; none in the game.
    Profile* profile = nullptr;
};

// A state hash of the dump, as recordings store it: FNV-1a over its text, 16 hex digits.
std::string stateHash(const Json& dump);

// The platform layer put together: backend, clock, display, timers, tweens, inputs, audio,
// physics, widgets and scenes, and the tick that runs them in a fixed order (see
// ARCHITECTURE.md). Headless runs use the same code on a virtual clock.
class Engine {
public:
    Engine(RunOptions options, Assets assets);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Runs tick 0 with `startup`, then ticks until quit; returns the exit status.
    int run(const std::function<void(Engine&)>& startup);
    // Web builds only: runs tick 0 with `startup` and returns at once. From then on each of
    // the browser's animation frames runs the ticks whose time has come and draws the last
    // (a headless run takes them back to back, a frame's worth of wall time at a go).
    // `finished` gets the exit status once the game has quit.
    void runInBrowser(const std::function<void(Engine&)>& startup, std::function<void(int)> finished);
    // The browser's animation frame (web builds); see runInBrowser.
    void browserFrame();

    Context& app() { return *app_; }
    Display& display() { return *display_; }
    Audio& audio() { return audio_; }
    Physics& physics() { return *physics_; }
    Widgets& widgets() { return *widgets_; }
    Focus& focus() { return *focus_; }
    Device& device() { return *device_; }
    WebView& webView() { return *webView_; }
    Trace& trace() { return trace_; }
    Timers& timers() { return timers_; }
    Tweens& tweens() { return *tweens_; }
    SceneManager& scenes() { return *scenes_; }
    Canvas& canvas() { return *canvas_; }
    const Assets& assets() const { return assets_; }
    bool headless() const { return options_.headless; }
    Time now() const { return Time::ofTick(tick_); }
    std::int64_t tick() const { return tick_; }

    // Places the scene manager's view in `parent` (the start-up's root group).
    void placeSceneView(Node parent);

    ListenerList<>& frameListeners() { return frame_; }
    ListenerList<const TouchEvent&>& touchListeners() { return touch_; }
    ListenerList<const TiltEvent&>& tiltListeners() { return tilt_; }
    ListenerList<SystemEvent>& systemListeners() { return system_; }
    ListenerList<const KeyEvent&>& keyListeners() { return keys_; }
    ListenerList<const TextEvent&>& textListeners() { return text_; }
    void setAccelerometerRate(int hz) { accelerometerOn_ = hz > 0; }
    // HTTP off the frame loop; the answers go to the net listeners at the start of step 2.
    Net& net() { return *net_; }
    ListenerList<const HttpAnswer&>& netListeners() { return netAnswerListeners_; }

    // Gives an input at this tick's time, as if it came from the script (the autopilot's way in).
    void input(ScriptCommand command);
    // Starts a capture of every input from the next tick on (see InputCapture); a capture
    // under way starts again there.
    void captureInputsFromNextTick() { captureFrom_ = tick_ + 1; }
    // Ends the capture under way and hands it over (an empty one when none is).
    InputCapture takeInputCapture();
    // Puts the tilt source where a captured session's was, for a replay of it (the
    // autopilot's call, at the start of the tick the capture began at).
    void restoreTilt(const TiltState& tilt) { tiltSource_.restore(tilt); }

    // Drops everything `owner` made (a discarded scene).
    void releaseOwner(Owner owner);

    // Ends the run with status 1 after one console line: the `what` (a recording, a trace, a
    // dump, a run) of the command line that could not be written to `file` ("-" for the
    // standard output), and the errno that says why. Only the first failure is reported.
    void failWrite(std::string_view what, const std::string& file, int error);

    // The state dump of this moment.
    Json dump() const;
    bool writeScreenshot(const std::string& file);

private:
    // Runs the current tick (tick 0 with `startup`), drawing it when `present`; false once
    // the run is over, else the next tick is current.
    bool step(const std::function<void(Engine&)>* startup, bool present);
    // What follows the last tick: the closing screenshot, the recording's end, the scenes'
    // clean-up. Returns the exit status.
    int finish();
    // The ticks of one animation frame (web builds).
    void runDueTicks();
    // The browser's loop has run its last tick (web builds).
    void endInBrowser();
    void runTick(const std::function<void(Engine&)>* startup, bool present);
    void deliverInputs();
    void deliverPlatformInput(const RawInput& in);
    // The latest sensor and stick values of a poll, as one input each where they moved.
    void deliverTiltDevices();
    void deliverCommand(const ScriptCommand& c);
    void record(const ScriptCommand& c);
    void checkState(const ScriptCommand& c);
    void deliverTouch(const TouchEvent& touch);
    void deliverKey(std::string_view key, bool down);
    void deliverSystem(SystemEvent event);
    void drawFrame();

    RunOptions options_;
    Assets assets_;
    Trace trace_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Canvas> canvas_;
    std::unique_ptr<Display> display_;
    Timers timers_;
    std::unique_ptr<Tweens> tweens_;
    Audio audio_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Focus> focus_;
    std::unique_ptr<Widgets> widgets_;
    std::unique_ptr<Device> device_;
    std::unique_ptr<WebView> webView_;
    std::unique_ptr<Context> app_;
    std::unique_ptr<SceneManager> scenes_;
    ListenerList<> frame_;
    ListenerList<const TouchEvent&> touch_;
    ListenerList<const TiltEvent&> tilt_;
    ListenerList<SystemEvent> system_;
    ListenerList<const KeyEvent&> keys_;
    ListenerList<const TextEvent&> text_;
    ListenerList<const HttpAnswer&> netAnswerListeners_;
    std::unique_ptr<Net> net_;
    std::vector<HttpAnswer> netAnswers_;
    TiltSource tiltSource_;
    std::optional<double> polledSensor_, polledStick_;  // this poll's latest, until delivered
    InputRecorder capture_;
    std::optional<std::int64_t> captureFrom_;
    bool accelerometerOn_ = false;
    std::int64_t nextReading_ = 0;
    std::size_t nextCommand_ = 0;
    std::vector<RawInput> platformInput_;
    std::vector<ScriptCommand> injected_;
    std::size_t nextInjected_ = 0;
    std::FILE* recording_ = nullptr;
    std::vector<ScriptCommand> pendingChecks_;
    int status_ = 0;
    bool writeFailed_ = false;
    std::vector<std::string> pendingScreenshots_, pendingDumps_;
    std::int64_t tick_ = 0;
    bool quit_ = false;
    bool touchDown_ = false;
    bool platformTouchDown_ = false;
    // The browser's loop: the wall-clock time of tick 0 and who hears of the end.
    double browserStartMs_ = 0;
    std::function<void(int)> browserFinished_;
};

}  // namespace engine
