/*
 * A network that reaches nothing: send queues a status 0 answer under a fresh number, counting
 * from 1, and the next poll moves it out, so pending falls back to 0.
 */
#include "engine/net.hpp"

namespace engine {
namespace {

class NoNet final : public Net {
public:
    std::uint64_t send(HttpRequest) override {
        answers_.push_back(HttpAnswer{++last_, 0, {}, 0});
        return last_;
    }
    void poll(std::vector<HttpAnswer>& out) override {
        for (auto& a : answers_) out.push_back(std::move(a));
        answers_.clear();
    }
    std::size_t pending() const override { return answers_.size(); }

private:
    std::uint64_t last_ = 0;
    std::vector<HttpAnswer> answers_;
};

}  // namespace

std::unique_ptr<Net> makeNoNet() { return std::make_unique<NoNet>(); }

}  // namespace engine
