/*
 * Turns each finished run into one numbered file; the number advances even if the write fails,
 * which costs only a line on stderr.
 */
#include "app/runs_out.hpp"

#include <cstdio>
#include <fstream>

namespace gemwood::app {

void RunsOut::runFinished(services::FinishedRun run) {
    if (dir_.empty()) return;
    const std::filesystem::path file = dir_ / ("run-" + std::to_string(++written_) + ".json");
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << run.record;
    if (!out) std::fprintf(stderr, "cannot write the run %s\n", file.string().c_str());
}

}  // namespace gemwood::app
