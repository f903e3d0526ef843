/*
 * Turns a finished run into JSON text and back, and takes the settings a run depends on from the
 * player's settings. formatRunRecord writes table rows by name and inputs as base64;
 * parseRunRecord reads the same keys, checks them one by one and turns names back into pointers to
 * rows. Its small readers throw RunRecordError through refuse at the first value that does not
 * fit, so a caller gets a whole record or none. Writer and reader must change together, because
 * onlyKeys refuses a key it was not told of.
 */
#include "game/run_record.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/powerups.hpp"
#include "game/settings.hpp"
#include "storage/catalog.hpp"
#include "storage/comfort.hpp"
#include "storage/records.hpp"

namespace gemwood::game {
namespace {

using engine::Json;

constexpr int kRecordFormat = 1;
constexpr std::size_t kMaxJsonDepth = 4;
// Base64 of the largest capture, with room for its padding.
constexpr std::size_t kMaxInputsText = (engine::kMaxCaptureBytes + 2) / 3 * 4;
constexpr std::int64_t kMaxDaily = 10'000'000;
constexpr std::int64_t kMaxScore = 1'000'000'000'000;
constexpr std::int64_t kMaxCount = 1'000'000'000;
constexpr double kMaxTiltG = 4;

// Being noreturn lets named end without a return value, and lets callers use an iterator right
// after testing it against end.
[[noreturn]] void refuse(const std::string& why) { throw RunRecordError(why); }

// The reference points into `object`, which must outlive it.
const Json& field(const Json& object, std::string_view key, const char* where) {
    const auto it = object.find(key);
    if (it == object.end()) refuse(std::string("The run's ") + where + " has no \"" + std::string(key) + "\".");
    return *it;
}

// Refuses unknown keys but does not ask for the required ones: a missing key is found when field
// looks it up. The two lists are treated alike here and differ just for the reader of the call.
void onlyKeys(const Json& object, std::initializer_list<std::string_view> keys, std::initializer_list<std::string_view> optional,
              const char* where) {
    if (!object.is_object()) refuse(std::string("The run's ") + where + " is not an object.");
    for (const auto& [key, value] : object.items()) {
        const bool known = std::find(keys.begin(), keys.end(), key) != keys.end() ||
                           std::find(optional.begin(), optional.end(), key) != optional.end();
        if (!known) refuse(std::string("The run's ") + where + " has a field no record has.");
    }
}

std::int64_t whole(const Json& object, std::string_view key, std::int64_t lo, std::int64_t hi, const char* where) {
    const Json& v = field(object, key, where);
    if (!v.is_number_integer()) refuse("The run's \"" + std::string(key) + "\" is not a whole number.");
    // An unsigned number above INT64_MAX would turn negative in the conversion,
    // 18446744073709551615 into -1 for example, and could slip into a range that allows negatives.
    // Held at INT64_MAX it fails the upper bound, as long as `hi` is lower than that. A number
    // written as 5.0 is already refused above, since it parses as a floating-point value.
    const std::int64_t n = v.is_number_unsigned() && v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)
                               ? INT64_MAX
                               : v.get<std::int64_t>();
    if (n < lo || n > hi) refuse("The run's \"" + std::string(key) + "\" is out of range.");
    return n;
}

// Takes whole numbers as well, so 1 reads as 1.0. The range runs from -limit to limit, both ends
// included.
double real(const Json& object, std::string_view key, double limit, const char* where) {
    const Json& v = field(object, key, where);
    if (!v.is_number()) refuse("The run's \"" + std::string(key) + "\" is not a number.");
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::abs(d) > limit) refuse("The run's \"" + std::string(key) + "\" is out of range.");
    return d;
}

bool flag(const Json& object, std::string_view key, const char* where) {
    const Json& v = field(object, key, where);
    if (!v.is_boolean()) refuse("The run's \"" + std::string(key) + "\" is not true or false.");
    return v.get<bool>();
}

std::string text(const Json& object, std::string_view key, std::size_t maxBytes, const char* where) {
    const Json& v = field(object, key, where);
    if (!v.is_string()) refuse("The run's \"" + std::string(key) + "\" is not a text.");
    std::string s = v.get<std::string>();
    // Counts bytes, not characters, so a letter outside ASCII uses up more than one.
    if (s.size() > maxBytes) refuse("The run's \"" + std::string(key) + "\" is too long.");
    return s;
}

// The row of `table` whose `name` is `wanted`, or a refusal naming the field.
template <typename Row, std::size_t N>
const Row* named(const std::array<Row, N>& table, std::string_view Row::*name, const std::string& wanted, const char* what) {
    // The pointer returned leads into `table` itself, so the table must live as long as the
    // settings that hold the pointer. The match is exact, including case.
    for (const Row& row : table)
        if (row.*name == wanted) return &row;
    refuse(std::string("The run's ") + what + " is none the game has.");
}

std::string_view endCauseName(EndCause cause) {
    for (const EndCauseRow& row : kEndCauses)
        if (row.cause == cause) return row.stored;
    // A cause without a row is written under the first row's name, which keeps the text one that
    // parseRunRecord accepts.
    return kEndCauses[0].stored;
}

}  // namespace

// Works on its own copy: the difficulty and unlock level become the same for all players of a
// daily, while character, theme and tilt settings stay the player's.
RunSettings dailySettings(RunSettings playerSettings) {
    playerSettings.difficulty = &kDifficulties[0];
    playerSettings.unlocked = kTopUnlockLevel;
    return playerSettings;
}

std::optional<RunSettings> runSettingsOf(const Settings& s) {
    // The same range parseRunRecord demands of "unlocked". An empty result makes reportRun keep
    // the run on the device.
    if (s.oldUnlocked < 0 || s.oldUnlocked > kTopUnlockLevel) return std::nullopt;
    RunSettings r;
    r.difficulty = s.difficulty;
    r.unlocked = s.oldUnlocked;
    r.character = s.character;
    // A theme the game does not know looks like the first one, and plays like it too.
    r.theme = s.theme->name.empty() ? &kThemes[0] : s.theme;
    const std::string& level = s.tiltSpeed;
    // Exactly one digit from 1 to 5 is taken: "4" gives 4, while "", "7" and "12" give 3. The
    // result fits the range parseRunRecord allows for "tilt".
    r.tiltLevel = level.size() == 1 && level[0] >= '1' && level[0] <= '5' ? level[0] - '0' : 3;
    r.neutralTiltG = s.comfort.neutralTiltG;
    r.deadZone = s.comfort.deadZone;
    r.resumeCountdown = s.comfort.resumeCountdown;
    return r;
}

std::vector<std::pair<std::string, std::string>> valueFilesFor(const RunSettings& s) {
    namespace files = storage;
    // Pairs of file name and content; nothing is written here. The unlock level goes under the
    // name belonging to the chosen difficulty, and deadZone is used as an index, so it must lie
    // inside kDeadZones.
    std::vector<std::pair<std::string, std::string>> out{
        {std::string(files::kDifficultyFile), std::string(s.difficulty->stored)},
        {std::string(s.difficulty->records->unlockedItems), storage::formatRecord(s.unlocked)},
        {std::string(files::kTiltFile), std::to_string(s.tiltLevel)},
        {std::string(files::kThemeFile), std::string(s.theme->name)},
        {std::string(files::kCharacterFile), std::string(s.character->name)},
        {std::string(files::kCalibrationFile), storage::formatNeutralTilt(s.neutralTiltG)},
        {std::string(files::kDeadZoneFile), std::string(storage::kDeadZones[s.deadZone].stored)},
        {std::string(files::kCountdownFile), s.resumeCountdown ? "yes" : "no"},
    };
    return out;
}

std::string formatRunRecord(const RunRecord& r) {
    const RunSettings& s = r.settings;
    // The library makes a braced list an object only if each element is a pair that starts with a
    // string. One entry of another shape would turn the whole list into an array.
    Json out{
        {"format", kRecordFormat},
        {"rules", r.rules},
        {"seed", r.seed},
        {"settings",
         {{"difficulty", s.difficulty->name},
          {"unlocked", s.unlocked},
          {"character", s.character->name},
          {"theme", s.theme->name},
          {"tilt", s.tiltLevel},
          {"neutral", storage::formatNeutralTilt(s.neutralTiltG)},
          {"deadZone", storage::kDeadZones[s.deadZone].stored},
          {"countdown", s.resumeCountdown}}},
        {"start",
         {{"phase", r.phase},
          {"script", r.tilt.script},
          {"sensor", r.tilt.sensorSteps},
          {"stick", r.tilt.stickSteps},
          {"left", r.tilt.left},
          {"right", r.tilt.right},
          {"ramp", r.tilt.ramp}}},
        {"ticks", r.ticks},
        {"inputs", toBase64(r.inputs)},
        {"claim",
         {{"score", r.claimed.score},
          {"gems", r.claimed.gems},
          {"combo", r.claimed.bestCombo},
          {"ms", r.claimed.playedMs},
          {"ended", endCauseName(r.claimed.endedBy)}}},
    };
    // An unset optional is left out, not written as null, because the reader would refuse null as
    // neither a whole number nor a text.
    if (r.daily) out["daily"] = *r.daily;
    if (r.attempt) out["attempt"] = *r.attempt;
    return out.dump();
}

RunRecord parseRunRecord(std::string_view body) {
    Json j;
    try {
        // Nesting deeper than a record's own is refused while parsing, before it is built.
        j = Json::parse(body, [](int depth, Json::parse_event_t, Json&) {
            if (static_cast<std::size_t>(depth) > kMaxJsonDepth) throw RunRecordError("The run is nested too deeply.");
            return true;
        });
    } catch (const Json::exception&) {
        refuse("The run is not JSON.");
    }
    // Comes first because it also makes sure that the record is an object.
    onlyKeys(j, {"format", "rules", "seed", "settings", "start", "ticks", "inputs", "claim"}, {"daily", "attempt"}, "record");
    // The wide range lets another format get the fitting message: 2 is refused as a format not
    // read here, not as a number out of range.
    if (whole(j, "format", 0, 1000, "record") != kRecordFormat) refuse("The run's format is not one this server reads.");
    RunRecord r;
    r.rules = text(j, "rules", 64, "record");
    // The bounds make the cast lossless.
    r.seed = static_cast<std::uint32_t>(whole(j, "seed", 0, UINT32_MAX, "record"));
    if (j.contains("daily")) r.daily = whole(j, "daily", 1, kMaxDaily, "record");
    if (j.contains("attempt")) {
        r.attempt = text(j, "attempt", 64, "record");
        // Needs the daily number read just above, since an attempt without one is refused.
        // Emptiness has its own test because find_first_not_of reports npos for an empty text,
        // which would pass.
        if (!r.daily || r.attempt->empty() ||
            r.attempt->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") != std::string::npos)
            refuse("The run's attempt is none a daily run has.");
    }

    const Json& s = field(j, "settings", "record");
    onlyKeys(s, {"difficulty", "unlocked", "character", "theme", "tilt", "neutral", "deadZone", "countdown"}, {}, "settings");
    RunSettings& rs = r.settings;
    rs.difficulty = named(kDifficulties, &Difficulty::name, text(s, "difficulty", 32, "settings"), "difficulty");
    rs.unlocked = whole(s, "unlocked", 0, kTopUnlockLevel, "settings");
    rs.character = named(kCharacters, &Character::name, text(s, "character", 32, "settings"), "character");
    rs.theme = named(kThemes, &Theme::name, text(s, "theme", 32, "settings"), "theme");
    rs.tiltLevel = static_cast<int>(whole(s, "tilt", 1, 5, "settings"));
    const std::string neutral = text(s, "neutral", 12, "settings");
    rs.neutralTiltG = storage::parseNeutralTilt(neutral);
    // Formatting the parsed value again must give back the same text, so a calibration has one
    // accepted spelling and a text that parses to something else is refused.
    if (storage::formatNeutralTilt(rs.neutralTiltG) != neutral) refuse("The run's \"neutral\" is not a calibration.");
    const std::string zone = text(s, "deadZone", 16, "settings");
    const auto row = std::find_if(storage::kDeadZones.begin(), storage::kDeadZones.end(),
                                  [&](const storage::DeadZoneRow& z) { return z.stored == zone; });
    if (row == storage::kDeadZones.end()) refuse("The run's dead zone is none the game has.");
    // Stored as the row's index, which formatRunRecord and valueFilesFor use to look the row up
    // again.
    rs.deadZone = static_cast<std::size_t>(row - storage::kDeadZones.begin());
    rs.resumeCountdown = flag(s, "countdown", "settings");

    const Json& t = field(j, "start", "record");
    onlyKeys(t, {"phase", "script", "sensor", "stick", "left", "right", "ramp"}, {}, "start");
    // The range that the remainder taken in reportRun can produce.
    r.phase = static_cast<int>(whole(t, "phase", 0, engine::Time::kTicksPerSecond - 1, "start"));
    r.tilt.script = real(t, "script", kMaxTiltG, "start");
    r.tilt.sensorSteps = static_cast<int>(whole(t, "sensor", -4 * engine::kTiltStepsPerG, 4 * engine::kTiltStepsPerG, "start"));
    r.tilt.stickSteps = static_cast<int>(whole(t, "stick", -engine::kTiltStepsPerG, engine::kTiltStepsPerG, "start"));
    r.tilt.left = flag(t, "left", "start");
    r.tilt.right = flag(t, "right", "start");
    r.tilt.ramp = real(t, "ramp", engine::TiltSource::kKeyTiltG, "start");

    r.ticks = whole(j, "ticks", 1, kMaxRunTicks, "record");
    // The length limit is applied before decoding, which bounds the memory that fromBase64
    // reserves.
    const std::string inputs = text(j, "inputs", kMaxInputsText, "record");
    if (!fromBase64(inputs, r.inputs)) refuse("The run's inputs are not base64.");
    try {
        // A trial decoding whose result is dropped; it is run for the error it throws on a damaged
        // stream. It needs the starting tilt and the tick count, so both are read before it.
        static_cast<void>(engine::decodeInputs(r.inputs, r.tilt, 0, r.ticks));
    } catch (const engine::InputStreamError& e) {
        refuse(std::string("The run's inputs are damaged: ") + e.what() + ".");
    }

    const Json& c = field(j, "claim", "record");
    onlyKeys(c, {"score", "gems", "combo", "ms", "ended"}, {}, "claim");
    // The claim is checked for range alone; nothing here compares it with what the inputs would
    // produce.
    r.claimed.score = whole(c, "score", 0, kMaxScore, "claim");
    r.claimed.gems = static_cast<int>(whole(c, "gems", 0, kMaxCount, "claim"));
    r.claimed.bestCombo = static_cast<int>(whole(c, "combo", 0, kMaxCount, "claim"));
    // Multiplying before dividing keeps part seconds: at 60 ticks a second, 90 ticks give 1500 ms,
    // where dividing first would give 1000.
    r.claimed.playedMs = whole(c, "ms", 0, kMaxRunTicks * 1000 / engine::Time::kTicksPerSecond, "claim");
    const std::string ended = text(c, "ended", 16, "claim");
    const auto cause = std::find_if(kEndCauses.begin(), kEndCauses.end(), [&](const EndCauseRow& e) { return e.stored == ended; });
    if (cause == kEndCauses.end()) refuse("The run's end is none the game has.");
    r.claimed.endedBy = cause->cause;
    return r;
}

namespace {

constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The position in the alphabet is the digit's value: 'A' is 0, 'a' 26, '0' 52 and '/' 63. '=' is
// not in it and gives -1, so padding in a wrong place is refused as a bad digit.
int base64Value(char c) {
    const auto at = kBase64Digits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string toBase64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    // Rounds up to whole groups of three bytes, four characters each: 4 bytes need (4 + 2) / 3 * 4
    // = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        // Up to three bytes fill 24 bits from the top, and n bytes yield n + 1 digits, the rest
        // being '='. The single byte 0x4D makes 0x4D0000, whose first digits are 19 and 16, so it
        // comes out as "TQ==".
        std::uint32_t v = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (n > 1) v |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (n > 2) v |= bytes[i + 2];
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kBase64Digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Empty text is valid and gives no bytes. After a false return `bytes` may hold the groups decoded
// so far, so it must not be used.
bool fromBase64(std::string_view text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        // Only the last two characters of the final group may be padding. "TQ=A" counts one '=',
        // so the third character is still read as a digit and refused.
        const std::size_t pad = last ? static_cast<std::size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                                                            text.end(), '='))
                                     : 0;
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (k >= 4 - pad) {
                if (c != '=') return false;
                // The shift fills the padded place with zero bits, so the bytes stay at the same
                // positions in `v`. "TQ==" becomes 0x4D0000 again, and with two pads just the top
                // byte is kept.
                v <<= 6;
                continue;
            }
            const int d = base64Value(c);
            if (d < 0) return false;
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
        if (pad < 2) bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        if (pad < 1) bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

}  // namespace gemwood::game
