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

void Device::setBackdrop(Color color) { backend_.setBackdrop(color); }

bool Device::awaitsTilt() const { return backend_.awaitsTilt(); }

}  // namespace engine
