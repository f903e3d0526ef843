// gemwood-balance: how long the bot's runs last and what they score on each difficulty.
// It plays seeded sessions of the focused bot (run after run, from a first launch), reads
// their traces, and writes the survival curves (the share of runs still alive against time)
// and the score distribution as one chart: an SVG, rendered to PNG with rsvg-convert.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/startup.hpp"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Used in both directions: it turns the requested minutes into the session's frame limit and the
// trace's frame numbers back into seconds. Both conversions must use the same rate, or the curves
// would no longer fit the chart's time axis.
constexpr double kFramesPerSecond = 30;
constexpr double kEarlySeconds = 3;  // a heart lost this soon after a run's start counts as early

// The difficulties, as the value file stores them, with their colour on the chart.
struct Difficulty {
    const char* name;
    const char* stored;
    const char* colour;
};
// The order here is the order everywhere else: the same index picks a difficulty's entry in the
// figures array, its row in the table and its place in the legend. The stored values follow no
// such order.
constexpr std::array kDifficulties{Difficulty{"easy", "1", "#2e8b57"}, Difficulty{"medium", "0", "#1f5fbf"},
                                   Difficulty{"hard", "2", "#c0392b"}};

// One run: how long it lasted in play (pauses left out), whether it ended or the session
// did, whether a heart went in its first seconds, and its score at the game over.
struct Run {
    // Worked out only when the last heart goes or the session ends, so it stays 0 while the run is
    // still being read.
    double seconds = 0;
    bool ended = false;
    bool earlyHeart = false;
    // Stays -1 until a game over supplies the score; figuresOf leaves negative scores out.
    long long score = -1;
};

// Reads the runs of one session's trace.
std::vector<Run> runsOf(const fs::path& trace, long long frames) {
    std::vector<Run> runs;
    std::ifstream in(trace);
    // A `start` of -1 means that no run is open, and a `pausedAt` of -1 that no pause is.
    long long start = -1, pausedAt = -1, paused = 0;
    int hearts = 2;
    Run run;
    for (std::string line; std::getline(in, line);) {
        // With exceptions turned off, a line that is not valid JSON comes back as discarded and is
        // skipped, so it does not end the reading.
        const Json e = Json::parse(line, nullptr, false);
        if (e.is_discarded()) continue;
        const std::string ev = e.value("ev", "");
        const long long f = e.value("f", 0LL);
        if (ev == "run" && e.value("op", "") == "start") {
            start = f;
            paused = 0;
            hearts = 2;
            run = Run{};
        } else if (start < 0) {
            continue;
        } else if (ev == "pause") {
            pausedAt = f;
        } else if (ev == "resume" && pausedAt >= 0) {
            // Pauses add up over the run. With a start at frame 300, a pause from 400 to 460 and
            // the last heart lost at 1260, the run lasted (1260 - 300 - 60) / 30 = 30 seconds.
            paused += f - pausedAt;
            pausedAt = -1;
        } else if (ev == "hearts") {
            const int value = e.value("value", 2);
            // Only a drop against the last known count is a loss, so a heart gained does not
            // count. The limit is 3 * 30 = 90 frames of play, the 90th included.
            if (value < hearts && static_cast<double>(f - start - paused) <= kEarlySeconds * kFramesPerSecond) run.earlyHeart = true;
            hearts = value;
            if (value == 0) {
                // The time is taken when the last heart goes, not at the later game over, so
                // whatever passes between the two adds nothing to the run.
                run.seconds = static_cast<double>(f - start - paused) / kFramesPerSecond;
                run.ended = true;
            }
        } else if (ev == "game_over") {
            run.score = e.value("score", 0LL);
            runs.push_back(run);
            // Closes the run, so that the check after the loop does not store it a second time.
            start = -1;
        }
    }
    // A run the session cut short is kept with `ended` false: survival needs it among the runs at
    // risk, though it never counts as an end.
    if (start >= 0 && !run.ended) {
        run.seconds = static_cast<double>(frames - start - paused) / kFramesPerSecond;
        runs.push_back(run);
    }
    return runs;
}

// Plays one seeded session from a first launch in `dir`, its trace beside its value files;
// the game's console lines are not the report's. Its exit status.
int playSession(const std::string& exe, const Difficulty& d, int seed, long long frames, const fs::path& dir) {
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the value is on file before
    // the game starts.
    std::ofstream(dir / "difficulty.data") << d.stored;
    if (std::FILE* devnull = std::fopen("/dev/null", "w")) dup2(fileno(devnull), 1);
    std::vector<std::string> args{exe,      "--headless", "--autoplay-focused", "--no-ads", "--seed", std::to_string(seed),
                                  "--frames", std::to_string(frames), "--data-dir", dir.string(), "--trace",
                                  (dir / "trace.jsonl").string()};
    // These pointers lead into the strings of `args`, which must therefore neither change nor go
    // away while the game runs. The closing null is not part of the argument count.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return gemwood::app::runGame(static_cast<int>(args.size()), argv.data(), {});
}

// The Kaplan-Meier estimate: the share of runs alive at each time a run ended, counting
// the runs the session's end cut short as alive until then.
std::vector<std::pair<double, double>> survival(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.seconds < b.seconds; });
    // The curve starts with everyone alive at time 0, so it is never empty, even without runs.
    std::vector<std::pair<double, double>> curve{{0, 1}};
    double alive = 1;
    auto atRisk = static_cast<double>(runs.size());
    for (const Run& r : runs) {
        if (r.ended) {
            alive *= 1 - 1 / atRisk;
            curve.emplace_back(r.seconds, alive);
        }
        // Every run leaves the group at risk at its own time, but only one that ended lowers the
        // share. A run cut short thus makes each later end weigh more.
        --atRisk;
    }
    return curve;
}

// Reads the curve as steps: the last point at or before `t` holds, which relies on the points
// being in order of time. With points at 10 s (0.67) and 30 s (0), the answer for 20 s is 0.67.
double aliveAt(const std::vector<std::pair<double, double>>& curve, double t) {
    double alive = 1;
    for (const auto& [time, share] : curve)
        if (time <= t) alive = share;
    return alive;
}

// The median run: the first time at which half the runs or more have ended (infinite if
// that never happens within the sessions).
double medianSeconds(const std::vector<std::pair<double, double>>& curve) {
    for (const auto& [time, share] : curve)
        if (share <= 0.5) return time;
    // Reached when the share never falls to a half, as when most runs were cut short; medianText
    // puts this into words.
    return INFINITY;
}

// The figures of one difficulty, pooled over all its sessions; the table and the chart both read
// them from here.
struct Figures {
    std::vector<Run> runs;
    std::vector<std::pair<double, double>> curve;
    double median = 0, earlyShare = 0;
    long long medianScore = 0;
    std::vector<long long> scores;  // of the runs that ended, ascending
};

// Cut-short runs count in the curve and in the early-heart share, but not in the scores, since
// they have none yet.
Figures figuresOf(std::vector<Run> runs) {
    Figures f;
    f.runs = std::move(runs);
    f.curve = survival(f.runs);
    f.median = medianSeconds(f.curve);
    int early = 0;
    for (const Run& r : f.runs) {
        early += r.earlyHeart;
        if (r.ended && r.score >= 0) f.scores.push_back(r.score);
    }
    std::sort(f.scores.begin(), f.scores.end());
    f.earlyShare = f.runs.empty() ? 0 : static_cast<double>(early) / static_cast<double>(f.runs.size());
    // With an even number of scores this takes the upper of the middle two: of four, the third.
    // The sort above must come first.
    if (!f.scores.empty()) f.medianScore = f.scores[f.scores.size() / 2];
    return f;
}

// The format may use at most two conversions, both for doubles; a format with one simply ignores
// `b`. Text beyond 255 characters is cut off, so longer strings are joined outside this function.
std::string fmt(const char* format, double a, double b = 0) {
    char text[256];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string medianText(double seconds) { return std::isinf(seconds) ? std::string("beyond the sessions") : fmt("%.0f s", seconds); }

// The chart: survival curves on the left, the share of runs reaching each score on the right.
std::string chart(const std::array<Figures, kDifficulties.size()>& all, double horizonSeconds, double seeds, double minutes) {
    constexpr double kW = 960, kH = 420, kTop = 60, kPlotH = 290, kPlotW = 380;
    constexpr std::array<double, 2> kLeft{70, 540};
    std::string svg = fmt("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" ", kW, kH) +
                      "font-family=\"Liberation Sans, sans-serif\" font-size=\"13\">\n"
                      "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"480\" y=\"24\" text-anchor=\"middle\" font-size=\"17\" font-weight=\"bold\">Gemwood: the bot's runs by difficulty</text>\n";
    svg += "<text x=\"480\" y=\"42\" text-anchor=\"middle\" fill=\"#555\">" +
           fmt("%.0f seeded sessions a difficulty, %.0f game minutes each, from a first launch", seeds, minutes) + "</text>\n";
    const std::array<const char*, 2> titles{"Share of runs still alive", "Share of runs scoring at least"};
    const std::array<const char*, 2> xLabels{"seconds of play", "score"};
    for (std::size_t p = 0; p < 2; ++p) {
        const double left = kLeft[p];
        svg += fmt("<text x=\"%.0f\" y=\"%.0f\" font-weight=\"bold\">", left, kTop - 6) + titles[p] + "</text>\n";
        svg += fmt("<rect x=\"%.0f\" y=\"%.0f\" ", left, kTop) + fmt("width=\"%.0f\" height=\"%.0f\" fill=\"none\" stroke=\"#333\"/>\n", kPlotW, kPlotH);
        for (int i = 0; i <= 4; ++i) {
            // SVG's y grows downwards, so the share is turned over: 0% lies at 60 + 290 = 350 and
            // 100% at 60.
            const double y = kTop + kPlotH * (1 - i / 4.0);
            svg += fmt("<line x1=\"%.0f\" x2=\"%.0f\" ", left, left + kPlotW) + fmt("y1=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n", y, y);
            svg += fmt("<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">", left - 6, y + 4) + fmt("%.0f%%", i * 25.0) + "</text>\n";
        }
        svg += fmt("<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\" fill=\"#333\">", left + kPlotW / 2, kTop + kPlotH + 36) + xLabels[p] + "</text>\n";
    }
    // Survival: linear time.
    const double step = horizonSeconds > 900 ? 300 : horizonSeconds > 300 ? 120 : 60;
    auto tx = [&](double t) { return kLeft[0] + kPlotW * std::min(t, horizonSeconds) / horizonSeconds; };
    auto sy = [&](double share) { return kTop + kPlotH * (1 - share); };
    // The small allowance keeps the last label when the sum of the steps lands a hair past the
    // horizon.
    for (double t = 0; t <= horizonSeconds + 1e-9; t += step)
        svg += fmt("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">", tx(t), kTop + kPlotH + 18) + fmt("%.0f", t) + "</text>\n";
    // Scores: a log scale from 100 to the largest.
    long long top = 1000;
    for (const auto& f : all)
        if (!f.scores.empty()) top = std::max(top, f.scores.back());
    // Rounds up to a whole power of ten: a best score of 25000 has a logarithm of about 4.4, so
    // the axis runs to 100000.
    const double lo = 2, hi = std::ceil(std::log10(static_cast<double>(top)));
    auto scoreX = [&](long long s) {
        // Scores below 100 are drawn at the left edge, which also keeps a score of 0 away from the
        // logarithm. With an axis up to 100000, a score of 1000 lies a third of the way across.
        const double v = std::clamp(std::log10(std::max<double>(static_cast<double>(s), 100)), lo, hi);
        return kLeft[1] + kPlotW * (v - lo) / (hi - lo);
    };
    for (double v = lo; v <= hi + 1e-9; v += 1)
        svg += fmt("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">", scoreX(static_cast<long long>(std::pow(10, v))),
                   kTop + kPlotH + 18) +
               fmt("%.0f", std::pow(10, v)) + "</text>\n";
    for (std::size_t d = 0; d < kDifficulties.size(); ++d) {
        const Figures& f = all[d];
        std::string path;
        double lastShare = 1;
        for (const auto& [t, share] : f.curve) {
            // Going across before going down draws a step: the old share holds right up to the
            // moment of the next end.
            path += path.empty() ? fmt("M%.1f %.1f", tx(t), sy(share)) : fmt(" H%.1f V%.1f", tx(t), sy(share));
            lastShare = share;
        }
        // Carries the last share on to the right edge, since nothing more ended before the
        // horizon.
        path += fmt(" H%.1f V%.1f", tx(horizonSeconds), sy(lastShare));
        svg += "<path d=\"" + path + "\" fill=\"none\" stroke-width=\"2.5\" stroke=\"" + kDifficulties[d].colour + "\"/>\n";
        std::string scores;
        const auto n = static_cast<double>(f.scores.size());
        for (std::size_t i = 0; i < f.scores.size(); ++i) {
            // As the scores ascend, the runs from `i` on are those that score at least this much:
            // of four runs, the second score is reached by 3/4.
            const double share = 1 - static_cast<double>(i) / n;
            scores += scores.empty() ? fmt("M%.1f %.1f", scoreX(f.scores[i]), sy(share))
                                     : fmt(" V%.1f H%.1f", sy(share), scoreX(f.scores[i]));
        }
        if (!scores.empty()) {
            scores += fmt(" V%.1f", sy(1 / n));
            svg += "<path d=\"" + scores + "\" fill=\"none\" stroke-width=\"2.5\" stroke=\"" + kDifficulties[d].colour + "\"/>\n";
        }
        // The legend, with each difficulty's figures.
        const double y = kTop + kPlotH + 62;
        // Three entries 310 units apart, at 40, 350 and 660, fit the width of 960.
        const double x = 40 + 310 * static_cast<double>(d);
        svg += fmt("<rect x=\"%.0f\" y=\"%.0f\" width=\"14\" height=\"14\" ", x, y - 11) + "fill=\"" + kDifficulties[d].colour + "\"/>\n";
        svg += fmt("<text x=\"%.0f\" y=\"%.0f\" font-size=\"12\">", x + 20, y) + kDifficulties[d].name + ": median run " + medianText(f.median) +
               ", median score " + fmt("%.0f", static_cast<double>(f.medianScore)) + "</text>\n";
    }
    return svg + "</svg>\n";
}

// Finds the converter on the PATH and waits for it. False covers a converter that can't be
// started, one stopped by a signal and one that reports an error.
bool render(const fs::path& svg, const fs::path& png) {
    std::vector<std::string> args{"rsvg-convert", "--format", "png", "-o", png.string(), svg.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"gemwood-balance: survival and scores of the bot's runs on each difficulty"};
    int seeds = 20, jobs = 4;
    double minutes = 20;
    std::string out = "balance.png";
    cli.add_option("--seeds", seeds, "Seeded sessions per difficulty")->check(CLI::PositiveNumber);
    cli.add_option("--minutes", minutes, "Game minutes of each session")->check(CLI::PositiveNumber);
    cli.add_option("--jobs", jobs, "Sessions played at once")->check(CLI::PositiveNumber);
    cli.add_option("--out", out, "The chart (PNG); the SVG is written beside it");
    CLI11_PARSE(cli, argc, argv);

    // Resolved once, before any child starts; each session gets this path as its program name.
    const std::string exe = fs::canonical("/proc/self/exe").string();
    // A writable array, because mkdtemp puts the chosen name in place of the X's.
    char pattern[] = "/tmp/gemwood-balance-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::fprintf(stderr, "gemwood-balance: cannot make a temporary folder\n");
        return 1;
    }
    const fs::path work = pattern;
    // The default of 20 minutes makes 20 * 60 * 30 = 36000 frames a session.
    const auto frames = static_cast<long long>(minutes * 60 * kFramesPerSecond);
    std::array<Figures, kDifficulties.size()> all;
    bool ok = true;
    for (std::size_t d = 0; d < kDifficulties.size(); ++d) {
        std::vector<Run> runs;
        // Sessions in batches of `jobs` children (the game keeps process-wide state), each
        // with its own data folder.
        for (int first = 1; first <= seeds; first += jobs) {
            std::vector<pid_t> children;
            const int last = std::min(seeds, first + jobs - 1);
            for (int seed = first; seed <= last; ++seed) {
                const pid_t pid = fork();
                if (pid == 0) {
                    const fs::path dir = work / (std::string(kDifficulties[d].name) + "-" + std::to_string(seed));
                    std::fflush(stdout);
                    // The child must leave here and not go on with the loop, and _exit also skips
                    // the exit handlers and static destructors it inherited from the parent.
                    _exit(playSession(exe, kDifficulties[d], seed, frames, dir));
                }
                children.push_back(pid);
            }
            for (pid_t pid : children) {
                int status = 0;
                waitpid(pid, &status, 0);
                // Once false it stays false, yet the remaining children are still waited for.
                ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            }
            // The traces are read only after every child of the batch has been waited for, so none
            // is still being written. The folder name must be built just as in the child.
            for (int seed = first; seed <= last; ++seed) {
                const fs::path dir = work / (std::string(kDifficulties[d].name) + "-" + std::to_string(seed));
                for (const Run& r : runsOf(dir / "trace.jsonl", frames)) runs.push_back(r);
            }
        }
        all[d] = figuresOf(std::move(runs));
    }
    std::error_code ignored;
    // Done before the check for failures, so the folder is removed either way; an error in
    // removing it does not spoil the results.
    fs::remove_all(work, ignored);
    if (!ok) {
        std::fprintf(stderr, "gemwood-balance: a session failed\n");
        return 1;
    }

    std::printf("%-8s %6s %7s %12s %9s %9s %9s %12s %12s\n", "", "runs", "ended", "median run", "alive 60s",
                "alive 120s", "alive 300s", "early heart", "median score");
    for (std::size_t d = 0; d < kDifficulties.size(); ++d) {
        const Figures& f = all[d];
        const auto ended = std::count_if(f.runs.begin(), f.runs.end(), [](const Run& r) { return r.ended; });
        // The percentages are one column narrower than their headings to leave room for the
        // percent sign.
        std::printf("%-8s %6zu %7ld %12s %8.0f%% %9.0f%% %9.0f%% %11.1f%% %12lld\n", kDifficulties[d].name, f.runs.size(),
                    static_cast<long>(ended), medianText(f.median).c_str(), 100 * aliveAt(f.curve, 60),
                    100 * aliveAt(f.curve, 120), 100 * aliveAt(f.curve, 300), 100 * f.earlyShare, f.medianScore);
    }
    fs::path png = out;
    fs::path svg = png;
    svg.replace_extension(".svg");
    // The stream closes at the end of this statement, so the converter finds a complete file. The
    // horizon is the session's length, which no run can outlast.
    std::ofstream(svg) << chart(all, minutes * 60, seeds, minutes);
    // By now the table is printed and the SVG written, so both remain even if the PNG can't be
    // made.
    if (!render(svg, png)) {
        std::fprintf(stderr, "gemwood-balance: rsvg-convert could not render %s\n", svg.string().c_str());
        return 1;
    }
    std::printf("chart: %s\n", png.string().c_str());
    return 0;
}
