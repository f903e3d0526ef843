// The desktop's platform: a window paced by the wall clock, the system's fonts and the
// user's data directory.
#include "engine/assets.hpp"
#include "engine/device.hpp"
#include "engine/fonts.hpp"
#include "engine/window_backend.hpp"

#include <fontconfig/fontconfig.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <cstdlib>
#include <csignal>
#include <thread>

namespace engine {
namespace {

// Set by the stop signals' handler; read once per tick by the backends.
volatile std::sig_atomic_t stopSignal = 0;

extern "C" void onStopSignal(int) { stopSignal = 1; }

// The desktop's window, with a real accelerometer where there is one.
class DesktopBackend final : public WindowBackend {
public:
    explicit DesktopBackend(const WindowOptions& options)
        : WindowBackend(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR, options.width,
                        options.height,
                        SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                            (options.fullscreen ? Uint32{SDL_WINDOW_FULLSCREEN_DESKTOP} : 0u),
                        true),
          fullscreen_(options.fullscreen) {
        for (int i = 0; i < SDL_NumSensors(); ++i)
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
                sensor_.reset(SDL_SensorOpen(i));
                break;
            }
        // The picture never shrinks below its logical size.
        SDL_SetWindowMinimumSize(window(), static_cast<int>(Display::kWidth), static_cast<int>(Display::kHeight));
        start_ = std::chrono::steady_clock::now();
        // After SDL_Init, whose own handlers know SIGINT and SIGTERM but not SIGHUP.
        catchStopSignals();
    }
    ~DesktopBackend() override { sensor_.reset(); }

    void waitFor(Time t) override {
        const auto due = start_ + std::chrono::microseconds(t.units() * 1000 / Time::kUnitsPerMs);
        const auto now = std::chrono::steady_clock::now();
        if (now - due > std::chrono::milliseconds(kMaxLagMs)) start_ += now - due;
        else std::this_thread::sleep_until(due);
    }

    void poll(std::vector<RawInput>& out) override {
        WindowBackend::poll(out);
        if (stopSignalled() && !stopDelivered_) {
            stopDelivered_ = true;
            out.push_back(RawInput::of(RawInput::Kind::Close));  // as if the window were closed
        }
    }

    void toggleFullscreen() override {
        fullscreen_ = !fullscreen_;
        SDL_SetWindowFullscreen(window(), fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

protected:
    void translate(const SDL_Event& e, std::vector<RawInput>& out) override {
        if (e.type != SDL_SENSORUPDATE) return WindowBackend::translate(e, out);
        // Landscape: the device's own y axis runs along the screen's width.
        RawInput in = RawInput::of(RawInput::Kind::Sensor);
        in.value = e.sensor.data[1] / SDL_STANDARD_GRAVITY;
        out.push_back(in);
    }

private:
    sdl::Sensor sensor_;
    std::chrono::steady_clock::time_point start_;
    bool fullscreen_ = false;
    bool stopDelivered_ = false;
};

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // SA_RESETHAND: a second signal finds the default again, for a game that does not stop.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool stopSignalled() { return stopSignal != 0; }

std::unique_ptr<Backend> makeWindowBackend(const WindowOptions& options) {
    return std::make_unique<DesktopBackend>(options);
}

// Asked for by name rather than trusting what "Helvetica" resolves to, which changes with
// whatever fonts other packages bring. The files of Debian's fonts-liberation2 are taken as
// they are: fontconfig reads its whole configuration and caches before it answers, several
// milliseconds of every start.
FontFile findSansFont(const Assets&, bool bold, bool italic) {
    static constexpr std::array<const char*, 4> kLiberationFiles{"Regular", "Italic", "Bold", "BoldItalic"};
    const std::string packaged = std::string("/usr/share/fonts/truetype/liberation2/LiberationSans-") +
                                 kLiberationFiles[(bold ? 2u : 0u) + (italic ? 1u : 0u)] + ".ttf";
    if (std::error_code error; std::filesystem::is_regular_file(packaged, error)) return FontFile{packaged, kSansFamily};
    std::string wanted = kSansFamily;
    if (bold) wanted += ":bold";
    if (italic) wanted += ":italic";
    FontFile found;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return found;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(wanted.c_str()));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
        FcChar8* path = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) found.path = reinterpret_cast<char*>(path);
        if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) found.family = reinterpret_cast<char*>(family);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

Assets Assets::forRunningProgram() {
    // The kernel's own link to the binary it started; without /proc, the installed files alone.
    std::error_code error;
    return forExecutable(std::filesystem::read_symlink("/proc/self/exe", error));
}

namespace {

bool isFolder(const std::filesystem::path& dir) {
    std::error_code error;
    return dir.is_absolute() && std::filesystem::is_directory(dir, error);
}

// XDG_PICTURES_DIR="$HOME/Pictures" in the user's user-dirs.dirs, the desktop's own setting.
std::filesystem::path picturesFromUserDirs() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::filesystem::path file = (config != nullptr && config[0] == '/' ? std::filesystem::path(config)
                                                                                : std::filesystem::path(home) / ".config") /
                                       "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
    while (std::getline(in, line)) {
        if (line.rfind(kKey, 0) != 0 || line.size() < kKey.size() + 1 || line.back() != '"') continue;
        std::string value = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
        return value;
    }
    return {};
}

}  // namespace

std::filesystem::path defaultPicturesDir(bool userDirs) {
    if (const char* dir = std::getenv("XDG_PICTURES_DIR"); dir != nullptr && isFolder(dir)) return dir;
    if (userDirs)
        if (std::filesystem::path dir = picturesFromUserDirs(); isFolder(dir)) return dir;
    return {};
}

std::filesystem::path defaultDocumentsDir() {
    // The base-directory rules: a value that is empty or not absolute is ignored, never taken
    // relative to wherever the game happens to be started.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/')
        return std::filesystem::path(data) / "gemwood";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return std::filesystem::path(home) / ".local" / "share" / "gemwood";
    return {};
}

}  // namespace engine
