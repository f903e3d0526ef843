#pragma once
#include <filesystem>

#include "services/services.hpp"

namespace gemwood::app {

// Writes each finished run's record, exactly as the game sends it, as DIR/run-K.json (K from
// 1 in the order the runs ended), for tests and tools (--runs-out). Without a folder it
// writes nothing.
class RunsOut final : public services::RunReports {
public:
    explicit RunsOut(std::filesystem::path dir) : dir_(std::move(dir)) {}
    void runFinished(services::FinishedRun run) override;

private:
    std::filesystem::path dir_;
    int written_ = 0;
};

}  // namespace gemwood::app
