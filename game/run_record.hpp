#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/input.hpp"
#include "engine/input_stream.hpp"
#include "game/kinds.hpp"
#include "game/stats.hpp"

namespace gemwood::game {

// What a run's record holds, and what the scores service replays: a run is its seed, the
// settings that decide its rules and its own inputs, nothing of what came before it. The
// world it starts in follows from the seed and the settings alone.

// The version of everything that decides a run: a hash of the rules' sources, the same in
// every build made from them. A record of other rules cannot be replayed here.
std::string_view rulesVersion();

// The settings a run was played with, as rows and values the game resolved them to.
struct RunSettings {
    const Difficulty* difficulty = &kDifficulties[0];
    std::int64_t unlocked = 0;  // 0 to 4: the power-up kinds unlocked when the run began
    const Character* character = &kCharacters[0];
    const Theme* theme = &kThemes[0];
    int tiltLevel = 3;            // 1 to 5
    double neutralTiltG = 0;      // to the thousandth, as the calibration file keeps it
    std::size_t deadZone = 0;     // row of storage::kDeadZones
    bool resumeCountdown = false;
    bool operator==(const RunSettings&) const = default;
};

// The daily run's settings: the same for every player, whatever theirs are (the medium
// difficulty with every power-up unlocked); the look and the steering stay the player's.
RunSettings dailySettings(RunSettings playerSettings);

// What a run came to, as its game over tells.
struct RunResult {
    std::int64_t score = 0;
    int gems = 0;
    int bestCombo = 0;
    std::int64_t playedMs = 0;  // game time in play, pauses left out
    EndCause endedBy = EndCause::Bunny;
    bool operator==(const RunResult&) const = default;
};

// A run the longest a record may be, counted from its start to its game over (pauses too).
inline constexpr std::int64_t kMaxRunTicks = 60LL * 60 * engine::Time::kTicksPerSecond;

struct RunRecord {
    std::string rules;              // rulesVersion() of the game that played it
    std::uint32_t seed = 0;
    std::optional<std::int64_t> daily;  // the daily run's number, when it is one
    std::optional<std::string> attempt; // the daily's ranked attempt it was, as the service named it
    RunSettings settings;
    int phase = 0;                  // the first tick of its inputs, counted within its second
    engine::TiltState tilt;         // the tilt source as that tick began
    std::int64_t ticks = 0;         // from that tick to the game over's
    std::vector<std::uint8_t> inputs;  // an engine::InputCapture's bytes
    RunResult claimed;              // what the game that played it made of it
};

// A record that is not one: what is wrong with it, as a plain sentence for its sender.
class RunRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The record as the scores service takes it: one JSON object.
std::string formatRunRecord(const RunRecord& record);
// Reads a record; throws RunRecordError for anything that is not one, or that no game of
// these rules could have played (a setting out of its range, an unknown key, a run past
// kMaxRunTicks, inputs that are no capture).
RunRecord parseRunRecord(std::string_view json);

// The value files a game scene reads its settings from, as they would hold `settings`:
// what a replay of a run starts from.
std::vector<std::pair<std::string, std::string>> valueFilesFor(const RunSettings& settings);

// The settings as the game scene holds them now, or nothing where a record cannot carry
// them (an unlock level a hand-edited file put out of range).
struct Settings;
std::optional<RunSettings> runSettingsOf(const Settings& settings);

// Standard base64 with padding, for a record's inputs.
std::string toBase64(const std::vector<std::uint8_t>& bytes);
// False for anything but well-formed base64.
bool fromBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace gemwood::game
