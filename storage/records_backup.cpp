/*
 * Turns the stored values into one JSON text and back, with a single table of per-file rules
 * judging them in both directions. Writing a backup swaps a value its rule rejects for "0", while
 * reading one refuses the whole document over such a value. Reading touches no file: it fills a
 * map that the restore step then writes out, so a caller has to look at the refusal text between
 * the two.
 */
#include "storage/records_backup.hpp"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "storage/catalog.hpp"
#include "storage/comfort.hpp"
#include "storage/records.hpp"

namespace gemwood::storage {

namespace {

using Json = nlohmann::ordered_json;

// The length test alone enforces the cap: 999'999'999'999 has twelve digits, so no text of twelve
// digits can exceed it. Leading zeros pass, as in "007".
bool isRecord(std::string_view t) {
    // What parseRecord reads as itself: decimal digits within kMaxRecordValue.
    return !t.empty() && t.size() <= 12 && t.find_first_not_of("0123456789") == std::string_view::npos;
}
bool isYesNo(std::string_view t) { return t == "yes" || t == "no"; }
bool isVolume(std::string_view t) {
    double volume = 0;
    return parseVolume(t, volume);
}
// Parsing and formatting again must give the same text, so only the exact spelling the formatter
// writes is accepted.
bool isNeutralTilt(std::string_view t) { return formatNeutralTilt(parseNeutralTilt(t)) == t; }
bool isDeadZone(std::string_view t) {
    return std::any_of(kDeadZones.begin(), kDeadZones.end(), [t](const DeadZoneRow& row) { return row.stored == t; });
}
bool isPrintable(std::string_view t, std::size_t maxBytes) {
    return !t.empty() && t.size() <= maxBytes &&
           std::all_of(t.begin(), t.end(), [](char c) { return c >= ' ' && c <= '~'; });
}
// A setting whose reader takes any short text and falls back to its default otherwise.
bool isWord(std::string_view t) { return isPrintable(t, 32); }
// The lifetime stats: groups the reader parses one by one, skipping what it does not know.
bool isStats(std::string_view t) { return isPrintable(t, kMaxValueFileBytes); }

// What each file of the catalogue takes, by name.
struct ValueRule {
    std::string_view file;
    bool (*accepts)(std::string_view);
};
// Every name in kAllValueFiles needs its row here. The array's size follows the catalogue, so a
// surplus row does not compile, but a forgotten one leaves an empty name with a null function.
constexpr std::array<ValueRule, kAllValueFiles.size()> kValueRules{{
    {kRatingFile, isWord},
    {kDifficultyFile, isWord},
    {kTiltFile, isWord},
    {kMusicFile, isYesNo},
    {kSoundFile, isYesNo},
    {kThemeFile, isWord},
    {kCharacterFile, isWord},
    {kEasyRecords.bestScore, isRecord},
    {kEasyRecords.lifeGems, isRecord},
    {kEasyRecords.highCombo, isRecord},
    {kEasyRecords.unlockedItems, isRecord},
    {kSharedRecords.bestScore, isRecord},
    {kSharedRecords.lifeGems, isRecord},
    {kSharedRecords.highCombo, isRecord},
    {kSharedRecords.unlockedItems, isRecord},
    {kStatsFile, isStats},
    {kCalibrationFile, isNeutralTilt},
    {kDeadZoneFile, isDeadZone},
    {kMusicVolumeFile, isVolume},
    {kEffectsVolumeFile, isVolume},
    {kReduceFlashesFile, isYesNo},
    {kCountdownFile, isYesNo},
}};

const ValueRule* ruleFor(std::string_view name) {
    const auto it = std::find_if(kValueRules.begin(), kValueRules.end(), [name](const ValueRule& r) { return r.file == name; });
    return it == kValueRules.end() ? nullptr : &*it;
}

// The values stay empty, so restoring a refused backup would write nothing and still return
// WriteFailure::None.
BackupContents refused(std::string reason) {
    BackupContents out;
    out.refusal = std::move(reason);
    return out;
}

}  // namespace

// "0" is tested before the rule because rules such as isYesNo would reject it. An unknown name
// fails even with "0".
bool acceptsValue(std::string_view name, std::string_view text) {
    const ValueRule* rule = ruleFor(name);
    return rule && (text == kDefaultValue || rule->accepts(text));
}

std::string makeBackup(ValueFiles& values) {
    Json stored = Json::object();
    for (std::string_view name : kAllValueFiles) {
        // readIfPresent, so that making a backup creates no missing files.
        const std::string text = values.readIfPresent(name);
        // A file that no longer holds a value of its own kind is kept out, not carried along.
        stored[std::string(name)] = acceptsValue(name, text) ? text : std::string(kDefaultValue);
    }
    return Json{{"format", kBackupFormat}, {"version", kBackupVersion}, {"values", stored}}.dump(1) + "\n";
}

BackupContents readBackup(std::string_view bytes) {
    if (bytes.size() > kMaxBackupBytes) return refused("larger than a backup can be");
    // With exceptions turned off, malformed JSON comes back as a discarded value.
    const Json doc = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return refused("not a JSON object");
    const auto format = doc.find("format");
    // The type is tested before get, which would throw on a value of another type.
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kBackupFormat)
        return refused("no \"format\": \"gemwood-records\"");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<long long>() != kBackupVersion)
        return refused("a version this game does not read");
    const auto stored = doc.find("values");
    if (stored == doc.end() || !stored->is_object()) return refused("no \"values\" object");
    BackupContents out;
    // Names the document omits stay at "0", so restoring it resets those values too.
    for (std::string_view name : kAllValueFiles) out.values.emplace(std::string(name), std::string(kDefaultValue));
    for (const auto& [name, text] : stored->items()) {
        if (!ruleFor(name)) return refused("\"" + name + "\" is no record of this game");
        if (!text.is_string() || !acceptsValue(name, text.get<std::string>()))
            return refused("the value of \"" + name + "\" is not one it takes");
        out.values[name] = text.get<std::string>();
    }
    return out;
}

WriteFailure restoreBackup(ValueFiles& values, const BackupContents& backup) {
    WriteFailure first = WriteFailure::None;
    for (const auto& [name, text] : backup.values) {
        // This read also refreshes what write knows about the file: if it fails, the write below
        // is skipped and returns WriteFailure::Unreadable. An absent file reads as "0", so a "0"
        // in the backup does not create it.
        if (values.readIfPresent(name) == text) continue;
        const WriteFailure failure = values.write(name, text);
        // A failure does not stop the loop or undo earlier writes; DiskFull followed by NotAllowed
        // returns DiskFull.
        if (first == WriteFailure::None) first = failure;
    }
    return first;
}

}  // namespace gemwood::storage
