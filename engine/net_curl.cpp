#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "engine/net.hpp"

namespace engine {
namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
struct MultiDeleter {
    void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

// One request on its way: the handle and everything it points at.
struct Transfer {
    std::uint64_t id = 0;
    HttpRequest request;
    Easy easy;
    HeaderList headers;
    std::string body;
    std::int64_t retryAfterSeconds = 0;
    bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t.body.size() + bytes > Net::kMaxAnswerBytes) {
        t.tooLarge = true;
        return 0;  // ends the transfer
    }
    t.body.append(data, bytes);
    return bytes;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    constexpr std::string_view kRetryAfter = "retry-after:";
    if (line.size() > kRetryAfter.size()) {
        bool match = true;
        for (std::size_t i = 0; i < kRetryAfter.size() && match; ++i)
            match = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == kRetryAfter[i];
        if (match) {
            std::string_view v = line.substr(kRetryAfter.size());
            while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
            std::int64_t seconds = 0;
            if (std::from_chars(v.data(), v.data() + v.size(), seconds).ec == std::errc{} && seconds >= 0)
                t.retryAfterSeconds = seconds;
        }
    }
    return size * count;
}

// libcurl's multi interface on a thread of its own: requests are handed over under a lock,
// the thread runs every transfer at once and hands the answers back.
class CurlNet final : public Net {
public:
    CurlNet() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        multi_.reset(curl_multi_init());
        worker_ = std::thread([this] { run(); });
    }
    ~CurlNet() override {
        stop_ = true;
        curl_multi_wakeup(multi_.get());
        worker_.join();
    }

    std::uint64_t send(HttpRequest request) override {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = ++last_;
        incoming_.push_back(Transfer{id, std::move(request), {}, {}, {}, 0, false});
        ++pending_;
        curl_multi_wakeup(multi_.get());
        return id;
    }

    void poll(std::vector<HttpAnswer>& out) override {
        std::lock_guard lock(mutex_);
        for (auto& a : answered_) out.push_back(std::move(a));
        pending_ -= answered_.size();
        answered_.clear();
    }

    std::size_t pending() const override {
        std::lock_guard lock(mutex_);
        return pending_;
    }

private:
    void start(Transfer& t) {
        t.easy.reset(curl_easy_init());
        CURL* e = t.easy.get();
        curl_easy_setopt(e, CURLOPT_URL, t.request.url.c_str());
        // Only the web's own protocols, no redirects, no signals (a thread of its own).
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t.request.timeoutMs));
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(t.request.timeoutMs, 10000)));
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t.request.method.c_str());
        if (!t.request.body.empty() || t.request.method == "POST" || t.request.method == "PUT") {
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        }
        for (const auto& [name, value] : t.request.headers)
            t.headers.reset(curl_slist_append(t.headers.release(), (name + ": " + value).c_str()));
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers.get());
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
        curl_multi_add_handle(multi_.get(), e);
    }

    void run() {
        std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> running;
        while (!stop_) {
            {
                std::lock_guard lock(mutex_);
                while (!incoming_.empty()) {
                    auto t = std::make_unique<Transfer>(std::move(incoming_.front()));
                    incoming_.pop_front();
                    start(*t);
                    running.emplace(t->id, std::move(t));
                }
            }
            int active = 0;
            curl_multi_perform(multi_.get(), &active);
            int left = 0;
            while (CURLMsg* m = curl_multi_info_read(multi_.get(), &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
                long status = 0;
                if (m->data.result == CURLE_OK) curl_easy_getinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
                curl_multi_remove_handle(multi_.get(), m->easy_handle);
                HttpAnswer answer{t->id, static_cast<int>(status), std::move(t->body), t->retryAfterSeconds};
                if (t->tooLarge || status == 0) answer = HttpAnswer{t->id, 0, {}, 0};
                {
                    std::lock_guard lock(mutex_);
                    answered_.push_back(std::move(answer));
                }
                running.erase(t->id);
            }
            curl_multi_poll(multi_.get(), nullptr, 0, 100, nullptr);
        }
        for (auto& [id, t] : running) curl_multi_remove_handle(multi_.get(), t->easy.get());
    }

    Multi multi_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::deque<Transfer> incoming_;
    std::vector<HttpAnswer> answered_;
    std::uint64_t last_ = 0;
    std::size_t pending_ = 0;
};

}  // namespace

std::unique_ptr<Net> makeNet() { return std::make_unique<CurlNet>(); }

}  // namespace engine
