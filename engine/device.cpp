/*
 * Passes the game's requests on to the platform's backend, with a few checks and a little state on
 * the way. A link must get through opensInBrowser before it is traced and handed over. The text
 * field's open flag lets a close without an open field end here, and a backdrop colour goes to the
 * canvas as well as the backend.
 */
#include "engine/device.hpp"

#include "engine/backend.hpp"
#include "engine/canvas.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace engine {

bool opensInBrowser(std::string_view url) {
    static constexpr std::array<std::string_view, 2> kSchemes{"http://", "https://"};
    const auto scheme = std::find_if(kSchemes.begin(), kSchemes.end(), [url](std::string_view s) {
        return url.size() > s.size() && std::equal(s.begin(), s.end(), url.begin(), [](char wanted, char c) {
                   return std::tolower(static_cast<unsigned char>(c)) == wanted;
               });
    });
    // One address: nothing that would split it into two arguments or colour a terminal.
    return scheme != kSchemes.end() &&
           std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7f'; });
}

void Device::setIdleTimer(bool enabled) {
    trace_.emit("idle_timer", [&] { return Json{{"enabled", enabled}}; });
    backend_.setScreenSaver(enabled);
}

void Device::openUrl(const std::string& url) {
    // A refused address returns before the trace, so it leaves no open_url event, and the console
    // line does not repeat it.
    if (!opensInBrowser(url)) {
        std::printf("gemwood: a link was not opened: it is not an http:// or https:// address\n");
        return;
    }
    trace_.emit("open_url", [&] { return Json{{"url", url}}; });
    backend_.openUrl(url);
}

void Device::openTextField(const Bounds& rect, const std::string& text) {
    // Opening again while a field is open just sends the new place and text.
    textFieldOpen_ = true;
    backend_.setTextField(true, rect, text);
}

void Device::closeTextField() {
    if (!textFieldOpen_) return;
    textFieldOpen_ = false;
    backend_.setTextField(false, Bounds{}, {});
}

void Device::setBackdrop(Color color) {
    canvas_.setBackdrop(color);
    backend_.setBackdrop(color);
}

std::filesystem::path Device::picturesDir() const {
    // A headless run goes by the environment alone: a bot never fills the desktop's folder.
    if (std::filesystem::path dir = defaultPicturesDir(!backend_.headless()); !dir.empty()) return dir;
    // Reached when no pictures folder was found; the path is returned without a check that it
    // exists.
    return info_.documentsDir;
}

void Device::share(const std::string& file, const std::string& text) { backend_.share(file, text); }

bool Device::awaitsTilt() const { return backend_.awaitsTilt(); }

DocumentsState Device::documentsState() const { return backend_.documentsState(); }

void Device::askToKeepDocuments() { backend_.askToKeepDocuments(); }

bool Device::offersBackups() const { return backend_.offersBackups(); }
void Device::saveBackup(const std::string& text) { backend_.saveBackup(text); }
void Device::pickBackup(std::size_t maxBytes) { backend_.pickBackup(maxBytes); }
bool Device::takePickedBackup(std::string& bytes) { return backend_.takePickedBackup(bytes); }
void Device::restartFromRecords() { backend_.restartFromRecords(); }

}  // namespace engine
