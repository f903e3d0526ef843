#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace gemwood::server {

// The service's HTTP/1.1 server, over cpp-httplib, with the limits a public server needs:
// a body limit checked before a byte of the body is read, a whole request read within a
// fixed time however slowly its bytes come, no compressed or chunked bodies, and one
// structured log line per request. Handlers see HttpRequest and answer HttpReply; nothing
// above this file sees the library.

struct HttpRequest {
    std::string method;
    std::string path;  // decoded, without the query
    std::vector<std::pair<std::string, std::string>> query;  // decoded, in order
    std::string body;
    std::string authorization, ifNoneMatch, acceptEncoding, forwardedFor;  // the headers the service reads
    std::string peer;  // the address of the other end of the connection

    // The first value of `key` in the query, if it is there.
    std::optional<std::string> queryValue(std::string_view key) const;
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string contentType = "application/json";
    std::string body;
    // Sent as the body instead when set: a file of `fileSize` bytes, read as it is sent.
    std::filesystem::path file;
    std::uint64_t fileSize = 0;
    // For the log line: the refusal's code, the player's id (never a key) and the client's
    // address when it is not the connection's (behind a proxy); the log keeps only its network.
    std::string error;
    std::optional<std::int64_t> player;
    std::string client;
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

struct HttpLimits {
    std::size_t maxBodyBytes = 256 * 1024;
    std::chrono::milliseconds requestTime{10'000};  // to read a request whole, from its first byte
    std::chrono::milliseconds idleTime{5'000};      // a kept-alive connection waits this long for the next
    std::chrono::milliseconds writeStall{5'000};    // an answer's write that makes no progress this long fails
    std::size_t requestsPerConnection = 1000;
    std::size_t threads = 256;  // each open connection holds one
};

// Where request lines go: one JSON object a line, or nowhere.
class RequestLog {
public:
    explicit RequestLog(std::FILE* out) : out_(out) {}
    // Writes `line` and a newline at once, from any thread.
    void write(const std::string& line);

private:
    std::FILE* out_;  // null: no log
};

class HttpServer {
public:
    // Calls `handler` for every request read whole, on the request's connection thread.
    HttpServer(HttpHandler handler, HttpLimits limits, RequestLog& log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds `host` (an IPv4 or IPv6 address) at `port`, any free one for 0; the port bound.
    // Throws std::runtime_error when it cannot.
    int bind(const std::string& host, int port);
    // Serves until stop(); the connections under way finish their requests.
    void run();
    // From any thread.
    void stop();

private:
    class Server;
    std::unique_ptr<Server> server_;
};

// An address cut to the network it belongs to: the first `v4Bits` of an IPv4 address
// ("203.0.113.0/24"), the first `v6Bits` of an IPv6 one ("2001:db8:1::/48"); an IPv4 address
// in IPv6 form counts as IPv4. Text that is no address is returned as "unknown".
std::string addressPrefix(const std::string& address, int v4Bits, int v6Bits);

}  // namespace gemwood::server
