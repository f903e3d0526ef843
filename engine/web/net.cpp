/*
 * Passes requests to the page under a running number and, on poll, turns the answers it has kept
 * into HttpAnswer values, counting those still out.
 */
#include <cstdlib>
#include <string>

#include "engine/net.hpp"
#include "engine/web/page.hpp"

namespace engine {
namespace {

// The page's fetch: each request is handed to web/library.js, which keeps the answers until
// the engine takes them, once a tick.
class PageNet final : public Net {
public:
    std::uint64_t send(HttpRequest request) override {
        const std::uint64_t id = ++last_;
        std::string headers;
        // Flattened to the page's form: Accept with text/html becomes "Accept\ntext/html\n", and
        // no headers give an empty string.
        for (const auto& [name, value] : request.headers) headers += name + "\n" + value + "\n";
        gemwood_net_send(static_cast<int>(id), request.method.c_str(), request.url.c_str(), headers.c_str(),
                         request.body.data(), static_cast<int>(request.body.size()), static_cast<int>(request.timeoutMs),
                         static_cast<int>(kMaxAnswerBytes));
        ++pending_;
        return id;
    }

    void poll(std::vector<HttpAnswer>& out) override {
        int id = 0, status = 0, retryAfter = 0, length = 0;
        while (char* body = gemwood_net_take(&id, &status, &retryAfter, &length)) {
            // The length is passed because a body may hold zero bytes, at which a plain C string
            // would end. The string copies the bytes, so the buffer can be freed right after.
            out.push_back(HttpAnswer{static_cast<std::uint64_t>(id), status, std::string(body, static_cast<std::size_t>(length)),
                                     retryAfter});
            std::free(body);
            --pending_;
        }
    }

    std::size_t pending() const override { return pending_; }

private:
    std::uint64_t last_ = 0;
    std::size_t pending_ = 0;
};

}  // namespace

std::unique_ptr<Net> makeNet() { return std::make_unique<PageNet>(); }

}  // namespace engine
