/*
 * Replays runs on worker threads fed from one queue. submit() adds a job and returns its future,
 * and work() fulfils the promise. The mutex guards the queue and stopping_, which ends the
 * workers.
 */
#include "server/verifier.hpp"

namespace gemwood::server {

Verifier::Verifier(std::size_t threads, std::size_t queueLimit, double cpuSecondsPerRun)
    : queueLimit_(queueLimit), cpuSeconds_(cpuSecondsPerRun) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) workers_.emplace_back([this] { work(); });
}

Verifier::~Verifier() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    wake_.notify_all();
    // Joined without the lock held, because workers need the mutex to wake and see stopping_.
    workers_.clear();  // joins
}

std::optional<std::future<Replayed>> Verifier::submit(game::RunRecord record) {
    std::future<Replayed> result;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= queueLimit_) return std::nullopt;
        queue_.push_back(Job{std::move(record), {}});
        result = queue_.back().done.get_future();
    }
    wake_.notify_one();
    return result;
}

void Verifier::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job.done.set_value(replayRun(job.record, cpuSeconds_));
        } catch (...) {
            // A failed replay reaches the future's holder; an exception leaving the thread would
            // end the process.
            job.done.set_exception(std::current_exception());
        }
    }
}

}  // namespace gemwood::server
