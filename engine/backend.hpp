#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/device.hpp"
#include "engine/display.hpp"
#include "engine/time.hpp"

struct SDL_Renderer;

namespace engine {

// What the platform reports between ticks, already in logical coordinates.
struct RawInput {
    enum class Kind { Touch, Key, Text, FieldText, Close, FocusLost, FocusGained, Stick, Sensor, Resized, Wheel };
    Kind kind = Kind::Touch;
    TouchPhase phase = TouchPhase::Began;
    double x = 0, y = 0;
    std::string key;  // script key names; Text: what was typed; FieldText: what the field holds
    bool down = false;
    double value = 0;  // Stick: axis -1..1; Sensor: y gravity in g; Wheel: notches, up positive

    static RawInput of(Kind kind) {
        RawInput in;
        in.kind = kind;
        return in;
    }
};

// The one seam to the platform's window, renderer and clock. The windowed backend shows a
// real window paced by the wall clock; the headless one draws into a 960 x 640 software
// surface on a virtual clock. Everything above it runs the same code in both.
class Backend {
public:
    virtual ~Backend() = default;
    virtual bool headless() const = 0;
    virtual SDL_Renderer* renderer() = 0;
    // Collects the platform's events since the last call.
    virtual void poll(std::vector<RawInput>& out) = 0;
    virtual void present() = 0;
    // A wall clock this far behind the game (a dragged window, a hidden page) picks up from
    // now instead of racing to catch up.
    static constexpr std::int64_t kMaxLagMs = 250;
    // Waits until the wall clock reaches game time `t` (headless: returns at once).
    virtual void waitFor(Time t) = 0;
    virtual void toggleFullscreen() = 0;
    virtual void setScreenSaver(bool enabled) = 0;
    virtual void openUrl(const std::string& url) = 0;
    // Makes the documents directory's writes last; a desktop's files already do.
    virtual void commitDocuments() {}
    // How the last of those went (a desktop's writes say so themselves: always Kept).
    virtual DocumentsState documentsState() const { return DocumentsState::Kept; }
    // Asks for the documents to be kept for good where the platform may clear them to make
    // room (a browser); once is enough, later calls do nothing.
    virtual void askToKeepDocuments() {}
    // The colour around the picture where the page draws the bars itself (a browser); a
    // window's canvas draws its own.
    virtual void setBackdrop(Color) {}
    // A text field is open at `rect` (logical units) holding `text`: the platform's keyboard
    // types into it (a desktop's text input, the page's own field); closed with `open` false.
    virtual void setTextField(bool /*open*/, const Bounds& /*rect*/, const std::string& /*text*/) {}
    // See Device::awaitsTilt; a desktop steers by keys and never waits for tilt.
    virtual bool awaitsTilt() const { return false; }
    // Hands a picture the game has written, and a line about it, to the platform's sharing:
    // the desktop puts the line on the clipboard (the picture stays where it was saved); a
    // browser offers both to its share sheet, or downloads the picture. Headless: nothing.
    virtual void share(const std::string& /*file*/, const std::string& /*text*/) {}
    // True where the records live in no files the player can copy (a browser keeps them in
    // its own storage): the game then offers to save them to a file and read them back.
    virtual bool offersBackups() const { return false; }
    // Hands the text of a backup to the player as a file of their own (a browser: a download).
    virtual void saveBackup(const std::string& /*text*/) {}
    // Lets the player pick a file to read back; its first `maxBytes` + 1 bytes (enough to see
    // that a longer one is too long) come from takePickedBackup.
    virtual void pickBackup(std::size_t /*maxBytes*/) {}
    // The bytes of the file picked since the last call; false when none came.
    virtual bool takePickedBackup(std::string& /*bytes*/) { return false; }
    // The records were replaced: once they are kept, the game starts again from them.
    virtual void restartFromRecords() {}
};

struct WindowOptions {
    int width = 960, height = 640;
    bool fullscreen = false;
};

// Opens the game's window; throws std::runtime_error when no display can be opened.
std::unique_ptr<Backend> makeWindowBackend(const WindowOptions& options);
// `paced`: ticks wait for the wall clock, as in a window.
std::unique_ptr<Backend> makeHeadlessBackend(bool paced = false);
// No platform at all: no surface, no renderer, no signals, only the virtual clock. For runs
// played for their rules alone, several at once on as many threads.
std::unique_ptr<Backend> makeRulesOnlyBackend();

// Desktop only: SIGTERM, SIGINT and SIGHUP from now on ask the game to stop, and a second one
// ends it at once. Replaces the handlers SDL installs, so every run, headless too, sees them.
void catchStopSignals();
// Desktop only: true once one of those signals has come.
bool stopSignalled();

}  // namespace engine
