/*
 * Keeps running totals over finished runs and turns them into one line of text and back. addRun
 * folds a run into one group. formatStats walks kGroups, kFields and kEndCauses to write the keys,
 * while parseStats cuts the text at ";" and lets parseGroup and setField look the keys up in those
 * same tables. A key added to a field table is therefore both written and read with no change to
 * the loops.
 */
#include "game/stats.hpp"

#include <cstdio>
#include <utility>

#include "storage/catalog.hpp"
#include "storage/records.hpp"

namespace gemwood::game {
namespace {

// The fields of a group in their stored order, beside the end causes.
struct Field {
    std::string_view key;
    std::int64_t GroupStats::*value;
};
constexpr std::array kFields{
    Field{"runs", &GroupStats::runs},           Field{"time", &GroupStats::playedMs},
    Field{"score", &GroupStats::totalScore},    Field{"longest", &GroupStats::longestRunMs},
    Field{"checkpoints", &GroupStats::checkpoints},
};
// The bool is the argument for LifetimeStats::of: true selects `easy`, false `shared`. formatStats
// writes the groups in this order, but parsing finds them by name, in any order.
constexpr std::array<std::pair<std::string_view, bool>, 2> kGroups{{{"easy", true}, {"shared", false}}};

// Sums stay within what a record may hold, so the file always reads back as written.
std::int64_t capped(std::int64_t v) { return std::min(std::max<std::int64_t>(v, 0), storage::kMaxRecordValue); }

// A key found in no table leaves the group as it is; a repeated key overwrites, so the last one
// wins.
void setField(GroupStats& g, std::string_view key, std::int64_t value) {
    for (const Field& f : kFields)
        if (f.key == key) g.*f.value = value;
    for (std::size_t i = 0; i < kEndCauses.size(); ++i)
        if (kEndCauses[i].stored == key) g.endedBy[i] = value;
}

// In "easy runs=3 time=65000" the first token picks the group, then "runs=3" splits at "=" into
// the key "runs" and the text "3". A later token without "=" is skipped.
void parseGroup(std::string_view part, LifetimeStats& out) {
    GroupStats* group = nullptr;
    std::size_t i = 0;
    while (i < part.size()) {
        while (i < part.size() && part[i] == ' ') ++i;
        std::size_t j = part.find(' ', i);
        if (j == std::string_view::npos) j = part.size();
        const std::string_view token = part.substr(i, j - i);
        i = j;
        if (token.empty()) continue;
        if (!group) {
            for (const auto& [name, easy] : kGroups)
                if (token == name) group = &out.of(easy);
            if (!group) return;  // not a group of ours
            continue;
        }
        const std::size_t eq = token.find('=');
        if (eq == std::string_view::npos) continue;
        setField(*group, token.substr(0, eq), storage::parseRecord(token.substr(eq + 1)));
    }
}

}  // namespace

void addRun(GroupStats& s, const RunSummary& run) {
    s.runs = capped(s.runs + 1);
    s.playedMs = capped(s.playedMs + run.playedMs);
    s.totalScore = capped(s.totalScore + run.score);
    s.longestRunMs = std::max(s.longestRunMs, capped(run.playedMs));
    s.checkpoints = capped(s.checkpoints + run.checkpoints);
    // The cause's number is the index here, while formatStats names the same slot from
    // kEndCauses[i], so the enum and that table must keep one order.
    auto& ended = s.endedBy[static_cast<std::size_t>(run.endedBy)];
    ended = capped(ended + 1);
}

std::string formatStats(const LifetimeStats& stats) {
    std::string out;
    for (const auto& [name, easy] : kGroups) {
        if (!out.empty()) out += "; ";
        out += name;
        const GroupStats& g = stats.of(easy);
        for (const Field& f : kFields) out.append(" ").append(f.key).append("=").append(storage::formatRecord(g.*f.value));
        for (std::size_t i = 0; i < kEndCauses.size(); ++i)
            out.append(" ").append(kEndCauses[i].stored).append("=").append(storage::formatRecord(g.endedBy[i]));
    }
    return out;
}

LifetimeStats parseStats(std::string_view text) {
    LifetimeStats out;
    std::size_t i = 0;
    // An empty text still gets one pass, with an empty part that parseGroup leaves without effect.
    while (i <= text.size()) {
        std::size_t j = text.find(';', i);
        if (j == std::string_view::npos) j = text.size();
        parseGroup(text.substr(i, j - i), out);
        i = j + 1;
    }
    return out;
}

LifetimeStats loadStats(storage::ValueFiles& values) { return parseStats(values.readIfPresent(storage::kStatsFile)); }

std::string formatDuration(std::int64_t ms) {
    // Part seconds are dropped and a negative time counts as 0: 3723999 ms becomes 3723 s and
    // shows as "1:02:03", while -5 ms shows as "0:00".
    const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
    char text[32];
    if (seconds >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace gemwood::game
