#include "server/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "engine/trace.hpp"

namespace gemwood::server {
namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::ordered_json;

constexpr int kListenBacklog = 1024;
constexpr std::chrono::milliseconds kStopCheck{100};
constexpr std::size_t kReadBufferBytes = 16 * 1024;
constexpr std::size_t kFileChunkBytes = 64 * 1024;
// An answer that has not been written whole by then fails: a client that reads a byte now
// and then cannot hold a thread for long.
constexpr std::chrono::milliseconds kAnswerTime{120'000};
// After a refusal whose body was left unread, the connection takes what is still coming for
// this long (and this much) before it closes, so that the client reads the refusal instead
// of a reset.
constexpr std::chrono::milliseconds kLingerTime{2'000};
constexpr std::size_t kLingerBytes = 64 * 1024 * 1024;

std::string peerText(const sockaddr_storage& a, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    return text;
}

// What one request on a connection leaves for its log line and for the connection.
struct Exchange {
    Clock::time_point started;
    bool closeAfter = false;  // the request's body was not read: the next bytes are not a request
    bool logged = false;
    std::string error;
    std::string client;
    std::optional<std::int64_t> player;
};

// A connection's socket as the library reads and writes it. A request must arrive whole
// within its time from its first byte, however slowly the bytes come (each read waits only
// for what is left of it); once that time is past, reads and writes fail and the connection
// is closed.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, const HttpLimits& limits) : fd_(fd), limits_(limits), buffer_(kReadBufferBytes) {
        sockaddr_storage a{};
        socklen_t length = sizeof a;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) remoteAddr_ = peerText(a, remotePort_);
        length = sizeof a;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0) localAddr_ = peerText(a, localPort_);
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // small answers go out at once
    }

    // The connection's name among all open ones.
    std::string key() const { return keyOf(remoteAddr_, remotePort_, localAddr_, localPort_); }
    static std::string keyOf(const std::string& remote, int remotePort, const std::string& local, int localPort) {
        return remote + " " + std::to_string(remotePort) + " " + local + " " + std::to_string(localPort);
    }

    // Waits up to `idle` for the next request's first byte; false when none came, or the
    // server is stopping.
    bool waitForRequest(std::chrono::milliseconds idle, const std::atomic<int>& listening) const {
        if (offset_ < filled_) return true;
        const Clock::time_point until = Clock::now() + idle;
        while (listening != -1) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            const int n = ::poll(&p, 1, static_cast<int>(std::min(left, kStopCheck).count()));
            if (n > 0) return true;
            if (n < 0 && errno != EINTR) return false;
        }
        return false;
    }

    void beginRequest() {
        const Clock::time_point now = Clock::now();
        readDeadline_ = now + limits_.requestTime;
        answerDeadline_.reset();
        expired_ = false;
        written_ = 0;
        exchange = Exchange{};
        exchange.started = now;
    }
    bool expired() const { return expired_; }

    // Closes the sending half, then reads and drops what the client still sends.
    void linger() {
        ::shutdown(fd_, SHUT_WR);
        const Clock::time_point until = Clock::now() + kLingerTime;
        std::size_t dropped = 0;
        while (dropped < kLingerBytes && ready(POLLIN, until)) {
            const ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            if (n <= 0) break;
            dropped += static_cast<std::size_t>(n);
        }
    }
    std::uint64_t written() const { return written_; }

    Exchange exchange;

    bool is_readable() const override { return offset_ < filled_ || ready(POLLIN, readDeadline_); }
    bool is_writable() const override { return !expired_ && ready(POLLOUT, Clock::now() + limits_.writeStall); }

    ssize_t read(char* ptr, size_t size) override {
        if (expired_) return -1;
        if (offset_ == filled_) {
            if (!ready(POLLIN, readDeadline_)) {
                expired_ = Clock::now() >= readDeadline_;
                return -1;
            }
            ssize_t n = 0;
            do n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return n;
            offset_ = 0;
            filled_ = static_cast<std::size_t>(n);
        }
        const std::size_t n = std::min(size, filled_ - offset_);
        std::memcpy(ptr, buffer_.data() + offset_, n);
        offset_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (expired_) return -1;
        if (!answerDeadline_) answerDeadline_ = Clock::now() + kAnswerTime;
        std::size_t sent = 0;
        while (sent < size) {
            if (!ready(POLLOUT, std::min(*answerDeadline_, Clock::now() + limits_.writeStall))) return -1;
            const ssize_t n = ::send(fd_, ptr + sent, size - sent, MSG_NOSIGNAL);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return -1;
            sent += static_cast<std::size_t>(n);
        }
        written_ += size;
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteAddr_;
        port = remotePort_;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localAddr_;
        port = localPort_;
    }
    socket_t socket() const override { return fd_; }

private:
    // Whether the socket is ready for `events` before `deadline`.
    bool ready(short events, Clock::time_point deadline) const {
        for (;;) {
            // Rounded up, so that a wait that ends without the socket ready ends past the deadline.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, events, 0};
            const int n = ::poll(&p, 1, static_cast<int>(left.count()));
            if (n > 0) return (p.revents & (events | POLLHUP)) != 0;
            if (n < 0 && errno != EINTR) return false;
        }
    }

    int fd_;
    const HttpLimits& limits_;
    std::string remoteAddr_, localAddr_;
    int remotePort_ = 0, localPort_ = 0;
    std::vector<char> buffer_;
    std::size_t offset_ = 0, filled_ = 0;
    Clock::time_point readDeadline_ = Clock::now();
    std::optional<Clock::time_point> answerDeadline_;
    bool expired_ = false;
    std::uint64_t written_ = 0;
};

// The open connections by name, so that the library's handlers, which see only the
// request, reach the connection it came on.
class ConnectionTable {
public:
    class Entry {
    public:
        Entry(ConnectionTable& table, ConnectionStream& stream) : table_(table), key_(stream.key()) {
            std::lock_guard lock(table_.mutex_);
            table_.open_[key_] = &stream;
        }
        ~Entry() {
            std::lock_guard lock(table_.mutex_);
            table_.open_.erase(key_);
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        ConnectionTable& table_;
        std::string key_;
    };

    // The exchange under way on the connection `req` came on; only its own thread touches it.
    Exchange* exchangeOf(const httplib::Request& req) {
        std::lock_guard lock(mutex_);
        const auto it = open_.find(ConnectionStream::keyOf(req.remote_addr, req.remote_port, req.local_addr, req.local_port));
        return it == open_.end() ? nullptr : &it->second->exchange;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, ConnectionStream*> open_;
};

// The refusals of the library itself and of the framing checks, each with its code.
struct StatusRow {
    int status;
    std::string_view error;
    std::string_view message;
};
constexpr std::array kLibraryStatuses{
    StatusRow{400, "bad_request", "The request is not one HTTP/1.1 request this server reads."},
    StatusRow{404, "not_found", "There is nothing at this address."},
    StatusRow{411, "length_required", "A body must come with its Content-Length, and not in chunks."},
    StatusRow{413, "too_large", "The body is larger than this server takes."},
    StatusRow{414, "too_long", "The address is longer than this server takes."},
    StatusRow{415, "unsupported_encoding", "The body must come as JSON, uncompressed: not compressed, not as a form."},
    StatusRow{416, "bad_range", "The range asked for is not one this server reads."},
    StatusRow{417, "bad_request", "This server does not meet that expectation."},
    StatusRow{500, "server_error", "The server failed on this request."},
};

std::string errorBody(std::string_view error, std::string_view message) {
    return Json{{"error", error}, {"message", message}}.dump();
}

void refuse(httplib::Response& res, int status) {
    res.status = status;
    for (const StatusRow& row : kLibraryStatuses)
        if (row.status == status) res.set_content(errorBody(row.error, row.message), "application/json");
}

std::string_view errorOf(int status) {
    for (const StatusRow& row : kLibraryStatuses)
        if (row.status == status) return row.error;
    return "";
}

bool isDigits(const std::string& s) { return !s.empty() && s.size() <= 19 && s.find_first_not_of("0123456789") == std::string::npos; }

std::string utcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    return text;
}

}  // namespace

std::optional<std::string> HttpRequest::queryValue(std::string_view key) const {
    for (const auto& [k, v] : query)
        if (k == key) return v;
    return std::nullopt;
}

void RequestLog::write(const std::string& line) {
    if (!out_) return;
    // One write a line, so that lines from many threads never interleave.
    const std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}

std::string addressPrefix(const std::string& address, int v4Bits, int v6Bits) {
    std::array<unsigned char, 16> bytes{};
    int family = AF_INET, bits = v4Bits;
    std::size_t length = 4;
    if (inet_pton(AF_INET, address.c_str(), bytes.data()) != 1) {
        if (inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1) return "unknown";
        constexpr std::array<unsigned char, 12> kMappedV4{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::equal(kMappedV4.begin(), kMappedV4.end(), bytes.begin())) {
            std::memmove(bytes.data(), bytes.data() + 12, 4);
        } else {
            family = AF_INET6;
            bits = v6Bits;
            length = 16;
        }
    }
    for (std::size_t i = 0; i < length; ++i) {
        const int keep = std::clamp(bits - static_cast<int>(i) * 8, 0, 8);
        bytes[i] &= static_cast<unsigned char>(0xff00 >> keep);
    }
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(family, bytes.data(), text, sizeof text);
    return std::string(text) + "/" + std::to_string(bits);
}

// The library's server with the connections run by this file: its own stream per
// connection, a deadline per request, and the handlers that see each request.
class HttpServer::Server final : public httplib::Server {
public:
    Server(HttpHandler handler, HttpLimits limits, RequestLog& log) : handler_(std::move(handler)), limits_(limits), log_(log) {
        // The library owns the queue it asks for and deletes it when it stops listening.
        new_task_queue = [threads = limits_.threads] { return new httplib::ThreadPool(threads); };
        set_payload_max_length(limits_.maxBodyBytes);
        set_keep_alive_max_count(limits_.requestsPerConnection);
        set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits_.idleTime).count());
        set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            return screen(req, res) ? HandlerResponse::Unhandled : HandlerResponse::Handled;
        });
        set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
            return screen(req, res) ? 100 : res.status;
        });
        set_error_handler(HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty()) return HandlerResponse::Unhandled;
            refuse(res, res.status);
            return HandlerResponse::Handled;
        }));
        set_logger([this](const httplib::Request& req, const httplib::Response& res) { logLine(req, res); });
        const auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
        Get(".*", dispatch);
        Post(".*", dispatch);
        Put(".*", dispatch);
        Delete(".*", dispatch);
        Patch(".*", dispatch);
        Options(".*", dispatch);
    }

    int bindTo(const std::string& host, int port) {
        const int bound = port == 0 ? bind_to_any_port(host) : (bind_to_port(host, port) ? port : -1);
        if (bound < 0) throw std::runtime_error("cannot listen on " + host + " port " + std::to_string(port) + ": " + std::strerror(errno));
        // The library listens with a backlog of five; a burst of new connections needs more.
        ::listen(svr_sock_, kListenBacklog);
        return bound;
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        {
            ConnectionStream stream(sock, limits_);
            const ConnectionTable::Entry entry(connections_, stream);
            for (std::size_t served = 0; served < limits_.requestsPerConnection; ++served) {
                if (!stream.waitForRequest(limits_.idleTime, svr_sock_)) break;
                stream.beginRequest();
                bool closed = false;
                const bool ok = process_request(stream, served + 1 == limits_.requestsPerConnection, closed, nullptr);
                if (stream.expired() && !stream.exchange.logged) logTimeout(stream);
                if (stream.exchange.closeAfter) stream.linger();
                if (!ok || closed || stream.expired() || stream.exchange.closeAfter) break;
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return true;
    }

    // Refuses a request whose body could not be read safely, before any of it is: the
    // connection then closes, since the bytes after the headers are no request.
    bool screen(const httplib::Request& req, httplib::Response& res) {
        const bool bodied = req.method == "POST" || req.method == "PUT" || req.method == "PATCH" || req.method == "DELETE";
        const std::size_t lengths = req.get_header_value_count("Content-Length");
        const std::string length = req.get_header_value("Content-Length");
        const std::string encoding = req.get_header_value("Content-Encoding");
        int status = 0;
        if (req.has_header("Transfer-Encoding")) status = 411;
        else if (lengths > 1 || (lengths == 1 && !isDigits(length))) status = 400;
        else if (!bodied && lengths == 1 && length != "0") status = 400;
        else if (bodied && lengths == 0 && req.method != "DELETE") status = 411;
        else if (lengths == 1 && std::stoull(length) > limits_.maxBodyBytes) status = 413;
        else if (!encoding.empty() && encoding != "identity") status = 415;
        // The library would read a form into the query's parameters, and a multipart body
        // into files: the API takes JSON alone.
        else if (const std::string type = req.get_header_value("Content-Type");
                 type.starts_with("multipart/") || type.starts_with("application/x-www-form-urlencoded"))
            status = 415;
        if (status == 0) return true;
        refuse(res, status);
        res.set_header("Connection", "close");
        if (Exchange* e = connections_.exchangeOf(req)) e->closeAfter = true;
        return false;
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        HttpRequest request;
        request.method = req.method;
        request.path = req.path;
        for (const auto& [k, v] : req.params) request.query.emplace_back(k, v);
        request.body = req.body;
        request.authorization = req.get_header_value("Authorization");
        request.ifNoneMatch = req.get_header_value("If-None-Match");
        request.acceptEncoding = req.get_header_value("Accept-Encoding");
        request.forwardedFor = req.get_header_value("X-Forwarded-For");
        request.peer = req.remote_addr;

        HttpReply reply = handler_(request);
        if (Exchange* e = connections_.exchangeOf(req)) {
            e->error = reply.error;
            e->player = reply.player;
            e->client = addressPrefix(reply.client.empty() ? req.remote_addr : reply.client, 24, 48);
        }
        res.status = reply.status;
        for (const auto& [name, value] : reply.headers) res.set_header(name, value);
        if (reply.file.empty()) {
            res.set_content(std::move(reply.body), reply.contentType);
            return;
        }
        auto file = std::make_shared<std::ifstream>(reply.file, std::ios::binary);
        if (!*file) {
            res.headers.clear();
            refuse(res, 404);
            return;
        }
        res.set_content_provider(reply.fileSize, reply.contentType,
                                 [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     std::array<char, kFileChunkBytes> chunk;
                                     file->seekg(static_cast<std::streamoff>(offset));
                                     file->read(chunk.data(), static_cast<std::streamsize>(std::min(length, chunk.size())));
                                     const std::streamsize got = file->gcount();
                                     return got > 0 && sink.write(chunk.data(), static_cast<std::size_t>(got));
                                 });
    }

    void logLine(const httplib::Request& req, const httplib::Response& res) {
        Exchange* e = connections_.exchangeOf(req);
        Json line{{"time", utcTimestamp()}, {"method", req.method}, {"path", req.path}, {"status", res.status}};
        std::string error = e && !e->error.empty() ? e->error : std::string(res.status >= 400 ? errorOf(res.status) : "");
        if (!error.empty()) line["error"] = error;
        if (e) {
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - e->started).count();
            line["ms"] = static_cast<double>(static_cast<std::int64_t>(ms * 100)) / 100;
            line["client"] = e->client.empty() ? addressPrefix(req.remote_addr, 24, 48) : e->client;
            if (e->player) line["player"] = *e->player;
            e->logged = true;
        }
        // What the answer's body held, as sent: nothing for HEAD.
        line["bytes"] = req.method == "HEAD" ? 0 : res.body.empty() ? res.content_length_ : res.body.size();
        log_.write(engine::printableJson(line));
    }

    void logTimeout(const ConnectionStream& stream) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - stream.exchange.started).count();
        std::string remote;
        int port = 0;
        stream.get_remote_ip_and_port(remote, port);
        log_.write(Json{{"time", utcTimestamp()}, {"status", 408}, {"error", "slow_request"},
                        {"ms", static_cast<std::int64_t>(ms)}, {"client", addressPrefix(remote, 24, 48)}}
                       .dump());
    }

    HttpHandler handler_;
    HttpLimits limits_;
    RequestLog& log_;
    ConnectionTable connections_;
};

HttpServer::HttpServer(HttpHandler handler, HttpLimits limits, RequestLog& log)
    : server_(std::make_unique<Server>(std::move(handler), limits, log)) {}

HttpServer::~HttpServer() = default;

int HttpServer::bind(const std::string& host, int port) { return server_->bindTo(host, port); }

void HttpServer::run() { server_->listen_after_bind(); }

void HttpServer::stop() { server_->stop(); }

}  // namespace gemwood::server
