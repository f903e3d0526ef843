#pragma once
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "game/run_record.hpp"
#include "server/replay.hpp"

namespace gemwood::server {

// Replays runs on a pool of threads of its own, never on a connection's: a bounded queue in
// front, and each replay stopped once it has used its share of processor time.
class Verifier {
public:
    // `threads` replay at once; at most `queueLimit` more wait for one.
    Verifier(std::size_t threads, std::size_t queueLimit, double cpuSecondsPerRun);
    // Replays under way finish; those still waiting are dropped (their futures break).
    ~Verifier();
    Verifier(const Verifier&) = delete;
    Verifier& operator=(const Verifier&) = delete;

    // Queues the replay of `record`; nothing when the queue is full.
    std::optional<std::future<Replayed>> submit(game::RunRecord record);

private:
    struct Job {
        game::RunRecord record;
        std::promise<Replayed> done;
    };
    void work();

    std::size_t queueLimit_;
    double cpuSeconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> queue_;
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace gemwood::server
