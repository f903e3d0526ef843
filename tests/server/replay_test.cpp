// Runs replayed from their records alone, as the scores service does: whatever a session did
// before a run (menus, options, other runs, pauses), the run's seed, settings and inputs give
// the same run again.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/run_record.hpp"
#include "server/replay.hpp"
#include "support/session.hpp"

namespace gemwood::testing {
namespace {

constexpr double kCpuSeconds = 30;

std::vector<game::RunRecord> recordsOf(const TempDir& runs) {
    std::vector<game::RunRecord> out;
    for (const std::string& name : runs.files()) out.push_back(game::parseRunRecord(runs.read(name)));
    return out;
}

// Plays a headless session with `args` and returns the records of the runs it finished.
std::vector<game::RunRecord> sessionRuns(const std::vector<std::string>& args, const std::string& script = "") {
    TempDir data, runs;
    std::vector<std::string> all{"--runs-out", runs.path().string()};
    all.insert(all.end(), args.begin(), args.end());
    const Session s = play(data, script, all);
    EXPECT_EQ(s.status, 0) << s.err;
    return recordsOf(runs);
}

void expectEveryRunConfirmed(const std::vector<game::RunRecord>& records, std::size_t atLeast) {
    ASSERT_GE(records.size(), atLeast);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const game::RunRecord& r = records[i];
        const server::Replayed replayed = server::replayRun(r, kCpuSeconds);
        EXPECT_TRUE(server::confirms(replayed, r))
            << "run " << i + 1 << " of seed " << r.seed << ": claimed " << r.claimed.score << " in " << r.ticks
            << " ticks, replayed " << replayed.result.score << " in " << replayed.ticks << " ticks";
    }
}

TEST(Replay, EveryRunOfABotSessionReplaysFromItsRecordAlone) {
    // The bot visits the menu, the options (the difficulty too) and pauses between runs: each
    // run starts from a scene with another past, and some from try again.
    struct Case {
        std::string seed;
        std::int64_t frames;
    };
    for (const Case& c : {Case{"3", 40000}, Case{"8", 40000}, Case{"21", 30000}}) {
        SCOPED_TRACE("seed " + c.seed);
        expectEveryRunConfirmed(sessionRuns({"--autoplay", "--seed", c.seed, "--frames", std::to_string(c.frames)}), 3);
    }
}

TEST(Replay, KeysPausesAndTheCountdownReplayToo) {
    TempDir data, runs;
    data.write("countdown.data", "yes");
    data.write("deadzone.data", "small");
    data.write("calibration.data", "-0.040");
    data.write("char.data", "purple moe");
    // Keyboard steering with the ramp under way as the run starts, a pause by key and one by
    // touch, each resumed by a touch and the count, then a lean until the hazards end it.
    const Session s = play(data,
                           "2650 keydown right\n2700 tap 240 248\n3400 keyup right\n4000 keydown left\n4600 key escape\n"
                           "5200 keyup left\n6000 tap 240 160\n9500 tilt 0.12\n9600 tap 240 160\n10500 tap 240 160\n"
                           "60000 quit\n",
                           {"--runs-out", runs.path().string()});
    ASSERT_EQ(s.status, 0) << s.err;
    const auto records = recordsOf(runs);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].tilt.right) << "the key was held as the run began";
    EXPECT_TRUE(records[0].settings.resumeCountdown);
    expectEveryRunConfirmed(records, 1);
}

TEST(Replay, AChangedInputOrClaimIsNotConfirmed) {
    const auto records = sessionRuns({"--autoplay-focused", "--seed", "5", "--frames", "6000"});
    ASSERT_FALSE(records.empty());
    const game::RunRecord& honest = records.front();
    ASSERT_TRUE(server::confirms(server::replayRun(honest, kCpuSeconds), honest));

    game::RunRecord higher = honest;
    ++higher.claimed.score;
    EXPECT_FALSE(server::confirms(server::replayRun(higher, kCpuSeconds), higher));

    game::RunRecord otherSeed = honest;
    ++otherSeed.seed;
    EXPECT_FALSE(server::confirms(server::replayRun(otherSeed, kCpuSeconds), otherSeed));

    game::RunRecord steered = honest;
    // One sensor step somewhere in the middle, one record changed: the short form's step.
    const auto at = std::find_if(steered.inputs.begin() + static_cast<std::ptrdiff_t>(steered.inputs.size() / 2),
                                 steered.inputs.end(), [](std::uint8_t b) { return b < 0x80 && (b & 15) != 0; });
    ASSERT_NE(at, steered.inputs.end());
    *at ^= 1;
    EXPECT_FALSE(server::confirms(server::replayRun(steered, kCpuSeconds), steered));
}

}  // namespace
}  // namespace gemwood::testing
