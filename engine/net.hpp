#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

// One HTTP request of the game's.
struct HttpRequest {
    std::string method = "GET";
    // Absolute ("https://..."); in a browser a path ("/api/...") goes to the page's own site.
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::int64_t timeoutMs = 20000;
};

// What came back. Delivered at the start of a tick later than the one that sent it.
struct HttpAnswer {
    std::uint64_t id = 0;  // what send() returned
    int status = 0;        // 0: no answer (no network, refused, timed out, cut short)
    std::string body;
    std::int64_t retryAfterSeconds = 0;  // the server's Retry-After, where it gave one
};

// The network, off the frame loop: a request goes to a worker of its own (libcurl on a
// thread on the desktop, the page's fetch in a browser) and sending never waits; answers
// are collected by poll, once a tick. An answer over kMaxAnswerBytes is no answer.
class Net {
public:
    static constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

    virtual ~Net() = default;
    // Sends `request`; the number its answer will carry.
    virtual std::uint64_t send(HttpRequest request) = 0;
    // Moves the answers that have come since the last call into `out`.
    virtual void poll(std::vector<HttpAnswer>& out) = 0;
    // How many requests have no answer yet.
    virtual std::size_t pending() const = 0;
};

// The platform's network. Destroying it drops what is under way at once.
std::unique_ptr<Net> makeNet();
// No network at all: every request is answered at once with no answer (status 0).
std::unique_ptr<Net> makeNoNet();

}  // namespace engine
