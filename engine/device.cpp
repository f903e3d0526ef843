#include "engine/device.hpp"

#include "engine/backend.hpp"

namespace engine {

void Device::setIdleTimer(bool enabled) {
    trace_.emit("idle_timer", [&] { return Json{{"enabled", enabled}}; });
    backend_.setScreenSaver(enabled);
}

void Device::openUrl(const std::string& url) {
    trace_.emit("open_url", [&] { return Json{{"url", url}}; });
    backend_.openUrl(url);
}

}  // namespace engine

#include <SDL.h>

namespace engine {

std::filesystem::path defaultDocumentsDir() {
    char* path = SDL_GetPrefPath("", "gemwood");
    if (!path) return {};
    std::filesystem::path out(path);
    SDL_free(path);
    return out;
}

}  // namespace engine
