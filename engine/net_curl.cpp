/*
 * Runs HTTP requests through a libcurl opened at run time. send queues a request and wakes the
 * worker thread, which starts it, drives it together with the others and queues its answer until
 * poll moves it out. The two queues and the counters are shared under one mutex; the running
 * transfers belong to the worker alone. Every libcurl call goes through the table of loaded
 * functions, so that table must be filled before a network object is made.
 */
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <cstdio>
#include <thread>
#include <unordered_map>

#include "engine/net.hpp"

namespace engine {
namespace {

// libcurl and what it brings (TLS, its protocols) is loaded the first time a game asks for
// the network, so that a game without a scores service keeps none of it in memory.
struct CurlApi {
    decltype(&curl_global_init) globalInit = nullptr;
    decltype(&curl_easy_init) easyInit = nullptr;
    decltype(&curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&curl_easy_setopt) easySetopt = nullptr;
    decltype(&curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&curl_slist_append) slistAppend = nullptr;
    decltype(&curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&curl_multi_init) multiInit = nullptr;
    decltype(&curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&curl_multi_perform) multiPerform = nullptr;
    decltype(&curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&curl_multi_poll) multiPoll = nullptr;
    decltype(&curl_multi_wakeup) multiWakeup = nullptr;
};

// Takes the function's type from the field it fills, so each pointer matches the declaration in
// curl's header. False when the library lacks the symbol.
template <typename Fn>
bool bind(void* library, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(dlsym(library, name));
    return fn != nullptr;
}

// The loaded library, or null (with one console line) where it cannot be had.
const CurlApi* curlApi() {
    // The initialiser of a static runs once even when threads race to it, so loading and the
    // global init happen once. A failure is kept too: later calls return null without trying
    // again.
    static const CurlApi* api = [] () -> const CurlApi* {
        static CurlApi loaded;
        void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        bool ok = library != nullptr;
        // The chain stops at the first symbol that is missing, and the table is handed out only
        // when every one was found.
        ok = ok && bind(library, "curl_global_init", loaded.globalInit) && bind(library, "curl_easy_init", loaded.easyInit) &&
             bind(library, "curl_easy_cleanup", loaded.easyCleanup) && bind(library, "curl_easy_setopt", loaded.easySetopt) &&
             bind(library, "curl_easy_getinfo", loaded.easyGetinfo) && bind(library, "curl_slist_append", loaded.slistAppend) &&
             bind(library, "curl_slist_free_all", loaded.slistFreeAll) && bind(library, "curl_multi_init", loaded.multiInit) &&
             bind(library, "curl_multi_cleanup", loaded.multiCleanup) &&
             bind(library, "curl_multi_add_handle", loaded.multiAddHandle) &&
             bind(library, "curl_multi_remove_handle", loaded.multiRemoveHandle) &&
             bind(library, "curl_multi_perform", loaded.multiPerform) &&
             bind(library, "curl_multi_info_read", loaded.multiInfoRead) && bind(library, "curl_multi_poll", loaded.multiPoll) &&
             bind(library, "curl_multi_wakeup", loaded.multiWakeup);
        if (!ok) {
            std::printf("no libcurl (%s): the scores service is out of reach\n", library ? "too old" : dlerror());
            return nullptr;
        }
        loaded.globalInit(CURL_GLOBAL_DEFAULT);
        return &loaded;
    }();
    return api;
}

// The deleters fetch the table again because a unique_ptr's deleter here has no state; handles
// exist only after curlApi() has succeeded, so it is not null.
struct EasyDeleter {
    void operator()(CURL* c) const { curlApi()->easyCleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
struct MultiDeleter {
    void operator()(CURLM* m) const { curlApi()->multiCleanup(m); }
};
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
struct ListDeleter {
    void operator()(curl_slist* l) const { curlApi()->slistFreeAll(l); }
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

// libcurl calls this for each piece of the body, on the worker thread inside multiPerform. With
// 1,040,000 bytes held, a piece of 16,384 would make 1,056,384, over the 1,048,576 allowed, so it
// is refused whole.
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

// Called once for each header line, which is not null-terminated, hence the view with its length.
// Returning less than the full size would end the transfer, so lines of no interest are accepted
// as well.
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
            // "Retry-After: 120" gives 120, as parsing stops at the line end. The header's date
            // form does not start with a digit, so it fails to parse and leaves the 0.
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
    explicit CurlNet(const CurlApi& api) : api_(api) {
        multi_.reset(api_.multiInit());
        // Started in the body, not the initialiser list: the thread uses stop_, mutex_ and the
        // queues, which are declared after worker_ and would not be built yet.
        worker_ = std::thread([this] { run(); });
    }
    // The wakeup cuts the worker's wait short, and the join must come before the members go, since
    // the thread still uses multi_. Requests without an answer are dropped.
    ~CurlNet() override {
        stop_ = true;
        api_.multiWakeup(multi_.get());
        worker_.join();
    }

    std::uint64_t send(HttpRequest request) override {
        std::lock_guard lock(mutex_);
        const std::uint64_t id = ++last_;
        // Only the number and the request are filled in; the curl handle is made later, on the
        // worker thread.
        incoming_.push_back(Transfer{id, std::move(request), {}, {}, {}, 0, false});
        ++pending_;
        api_.multiWakeup(multi_.get());
        return id;
    }

    void poll(std::vector<HttpAnswer>& out) override {
        std::lock_guard lock(mutex_);
        for (auto& a : answered_) out.push_back(std::move(a));
        // A request counts as pending until its answer is collected here, not just until the
        // transfer ends.
        pending_ -= answered_.size();
        answered_.clear();
    }

    std::size_t pending() const override {
        std::lock_guard lock(mutex_);
        return pending_;
    }

private:
    // `t` must already be at its final address: libcurl keeps pointers to it and to its body until
    // the handle is removed.
    void start(Transfer& t) {
        t.easy.reset(api_.easyInit());
        CURL* e = t.easy.get();
        api_.easySetopt(e, CURLOPT_URL, t.request.url.c_str());
        // Only the web's own protocols, no redirects, no signals (a thread of its own).
        api_.easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        api_.easySetopt(e, CURLOPT_FOLLOWLOCATION, 0L);
        api_.easySetopt(e, CURLOPT_NOSIGNAL, 1L);
        api_.easySetopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(t.request.timeoutMs));
        // Connecting gets at most 10 seconds of the whole time: a timeout of 20000 gives 10000
        // here, one of 5000 stays 5000.
        api_.easySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min<std::int64_t>(t.request.timeoutMs, 10000)));
        api_.easySetopt(e, CURLOPT_CUSTOMREQUEST, t.request.method.c_str());
        // POSTFIELDS makes libcurl send a body, while CUSTOMREQUEST keeps the method's name as
        // given. An empty POST or PUT comes here too, so that it goes out with a length of 0. The
        // bytes are not copied.
        if (!t.request.body.empty() || t.request.method == "POST" || t.request.method == "PUT") {
            api_.easySetopt(e, CURLOPT_POSTFIELDS, t.request.body.data());
            api_.easySetopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t.request.body.size()));
        }
        for (const auto& [name, value] : t.request.headers)
            t.headers.reset(api_.slistAppend(t.headers.release(), (name + ": " + value).c_str()));
        api_.easySetopt(e, CURLOPT_HTTPHEADER, t.headers.get());
        api_.easySetopt(e, CURLOPT_WRITEFUNCTION, onBody);
        api_.easySetopt(e, CURLOPT_WRITEDATA, &t);
        api_.easySetopt(e, CURLOPT_HEADERFUNCTION, onHeader);
        api_.easySetopt(e, CURLOPT_HEADERDATA, &t);
        // Lets run() find the transfer again from the handle of a finished message.
        api_.easySetopt(e, CURLOPT_PRIVATE, &t);
        api_.multiAddHandle(multi_.get(), e);
    }

    void run() {
        std::unordered_map<std::uint64_t, std::unique_ptr<Transfer>> running;
        while (!stop_) {
            {
                std::lock_guard lock(mutex_);
                while (!incoming_.empty()) {
                    // Moved to the heap before start() takes its address; the map may then grow
                    // without moving it.
                    auto t = std::make_unique<Transfer>(std::move(incoming_.front()));
                    incoming_.pop_front();
                    start(*t);
                    running.emplace(t->id, std::move(t));
                }
            }
            int active = 0;
            api_.multiPerform(multi_.get(), &active);
            int left = 0;
            // multiPerform does not say which transfers ended; their messages are drained here
            // until none is left.
            while (CURLMsg* m = api_.multiInfoRead(multi_.get(), &left)) {
                if (m->msg != CURLMSG_DONE) continue;
                Transfer* t = nullptr;
                api_.easyGetinfo(m->easy_handle, CURLINFO_PRIVATE, &t);
                long status = 0;
                // A transfer that failed midway keeps status 0, even if a status line had come.
                // The result is read before the handle is removed, because removing it invalidates
                // the message.
                if (m->data.result == CURLE_OK) api_.easyGetinfo(m->easy_handle, CURLINFO_RESPONSE_CODE, &status);
                api_.multiRemoveHandle(multi_.get(), m->easy_handle);
                HttpAnswer answer{t->id, static_cast<int>(status), std::move(t->body), t->retryAfterSeconds};
                // Part of a body is never handed on: without a status, or over the size limit, the
                // answer goes out empty.
                if (t->tooLarge || status == 0) answer = HttpAnswer{t->id, 0, {}, 0};
                {
                    std::lock_guard lock(mutex_);
                    answered_.push_back(std::move(answer));
                }
                // Frees the handle and its headers, so it must follow multiRemoveHandle and the
                // last use of `t`.
                running.erase(t->id);
            }
            // Sleeps until a socket is ready, a wakeup comes or 100 ms pass. A wakeup sent before
            // the wait begins still ends it, so a request queued just now is not held up.
            api_.multiPoll(multi_.get(), nullptr, 0, 100, nullptr);
        }
        // Handles must leave the multi handle before they are cleaned up, which happens as
        // `running` goes out of scope.
        for (auto& [id, t] : running) api_.multiRemoveHandle(multi_.get(), t->easy.get());
    }

    const CurlApi& api_;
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

// Without the library the caller still gets a working object, whose requests are all answered with
// status 0.
std::unique_ptr<Net> makeNet() {
    const CurlApi* api = curlApi();
    if (!api) return makeNoNet();
    return std::make_unique<CurlNet>(*api);
}

}  // namespace engine
