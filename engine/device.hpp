#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/display.hpp"
#include "engine/random.hpp"
#include "engine/trace.hpp"

namespace engine {

class Backend;
class Canvas;

// True for an address the system's browser may be handed: "http://" or "https://" (the
// scheme in any letter case) and more, without a blank or a control byte. Everything else,
// "file:", "javascript:", "mailto:", a relative name or a word the opener would take for an
// option, is refused. The help page's links and the rating prompt's store page both go by it.
bool opensInBrowser(std::string_view url);

// Where the documents directory's writes stand on a platform that makes them last after the
// tick (a browser copies them to its own storage): all kept, a copy under way, or the last
// copy refused for want of room or for another reason (tried again later).
enum class DocumentsState { Kept, Saving, Full, Refused };

struct DeviceInfo {
    std::string model = "Desktop";
    bool simulator = false;           // a desktop build counts as a device
    std::string platform = "Linux";
    std::filesystem::path documentsDir;
    std::uint64_t baseSeed = 0;
};

// What the game asks of the device: its model and platform, the status bar and idle timer,
// links, its documents directory, random numbers and the clock they are seeded from.
class Device {
public:
    Device(DeviceInfo info, Backend& backend, Canvas& canvas, Trace& trace)
        : info_(std::move(info)), backend_(backend), canvas_(canvas), trace_(trace) {}

    const std::string& model() const { return info_.model; }
    // True on a device, false in a simulator.
    bool isDevice() const { return !info_.simulator; }
    const std::string& platformName() const { return info_.platform; }
    const std::filesystem::path& documentsDir() const { return info_.documentsDir; }

    // Nothing to hide on the desktop.
    void hideStatusBar() {}
    // The colour shown around the game's picture where the screen is not 3:2.
    void setBackdrop(Color color);
    // True where the game is meant to be tilted but no motion reading has come (a browser
    // without a sensor, or one not allowed to read it yet): the keys steer instead.
    bool awaitsTilt() const;
    // A text field of the game's is open at `rect` holding `text`: the platform's keyboard
    // types into it (as text events) until it is closed.
    void openTextField(const Bounds& rect, const std::string& text);
    void closeTextField();
    bool textFieldOpen() const { return textFieldOpen_; }
    // Enabled lets the screen dim and lock; disabled keeps it awake.
    void setIdleTimer(bool enabled);
    // Opens a link in the system's browser or store: only an address opensInBrowser takes;
    // anything else is refused with one console line.
    void openUrl(const std::string& url);
    // Where the game saves the pictures it makes for the player: the pictures folder, or the
    // documents directory where there is none.
    std::filesystem::path picturesDir() const;
    // Offers a saved picture and a line about it to the platform's sharing (Backend::share).
    void share(const std::string& file, const std::string& text);
    // The backups of the records, where the platform offers them (Backend::offersBackups).
    bool offersBackups() const;
    void saveBackup(const std::string& text);
    void pickBackup(std::size_t maxBytes);
    bool takePickedBackup(std::string& bytes);
    void restartFromRecords();
    // There is no collector to run; a request for one is harmless.
    void collectGarbage() {}
    // Quits after the current tick.
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    // The game has written a file of its documents directory; the engine makes the
    // writes of a tick last at the tick's end (a browser keeps files in memory till then).
    void noteDocumentWrite() { documentsWritten_ = true; }
    // True once after writes were noted.
    bool takeDocumentWrites() { return std::exchange(documentsWritten_, false); }
    // Whether the documents' writes have lasted (Backend::documentsState).
    DocumentsState documentsState() const;
    // Asks the platform to keep the documents for good (Backend::askToKeepDocuments).
    void askToKeepDocuments();

    Random& random() { return random_; }
    // The launch seed plus whole seconds of game time since launch: what the game seeds
    // its generator with, so that a run with a seed is reproducible.
    std::uint64_t clockSeed() const { return info_.baseSeed + static_cast<std::uint64_t>(gameSeconds_); }
    void setGameSeconds(std::int64_t seconds) { gameSeconds_ = seconds; }

private:
    DeviceInfo info_;
    Backend& backend_;
    Canvas& canvas_;
    Trace& trace_;
    Random random_;
    std::int64_t gameSeconds_ = 0;
    bool quitRequested_ = false;
    bool textFieldOpen_ = false;
    bool documentsWritten_ = false;
};

}  // namespace engine

namespace engine {

// The platform's per-user data directory for the game (the caller creates it); empty when the
// platform has none, as a desktop without an absolute XDG_DATA_HOME or HOME.
std::filesystem::path defaultDocumentsDir();

// The user's pictures folder where the platform names one that exists (a desktop's
// XDG_PICTURES_DIR from the environment, then from user-dirs.dirs where `userDirs`), else empty.
std::filesystem::path defaultPicturesDir(bool userDirs);

}  // namespace engine
