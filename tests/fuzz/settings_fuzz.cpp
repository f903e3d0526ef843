// Arbitrary value-file contents, and file operations that fail, through the settings load of a
// game scene, all in memory. The load must give what the reads returned (records as numbers,
// texts as they stand, switches by their known texts), change a file only to write a default
// where it read "0", never leave a file cut or a file it could not read overwritten, and a
// clean second load must find the same settings and write nothing.
//
// Input: the first byte is a separator; the rest, split at it, gives the contents of the
// fifteen value files in catalogue order (a piece of one DEL byte: that file is missing; a
// piece starting with a SOH byte: its rest repeated past the size a value may have; files past
// the last piece are missing), then optionally a failure plan with one character per file
// operation: '1' fails it with EIO, '2' with ENOSPC, '3' with EACCES, anything else lets it
// succeed. Inputs stay short, so the fuzzer runs fast.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "game/settings.hpp"
#include "memory_file_layer.hpp"
#include "storage/catalog.hpp"
#include "storage/records.hpp"
#include "storage/value_files.hpp"

namespace {

namespace storage = gemwood::storage;
using gemwood::fuzz::check;
using gemwood::fuzz::MemoryFileLayer;
using gemwood::game::Settings;

constexpr char kMissingPiece = '\x7f';
constexpr char kHugePiece = '\x01';
constexpr std::string_view kDirectory = "values";
constexpr std::size_t kFileCount = storage::kAllValueFiles.size();

// The first-launch default a preference file gets where it reads "0"; none for the others.
struct DefaultRow {
    std::string_view file, text;
};
constexpr std::array kDefaults{DefaultRow{storage::kTiltFile, "3"}, DefaultRow{storage::kMusicFile, "no"},
                               DefaultRow{storage::kSoundFile, "yes"}, DefaultRow{storage::kThemeFile, "classic"},
                               DefaultRow{storage::kCharacterFile, "d"}};

std::optional<std::string_view> defaultOf(std::string_view file) {
    for (const DefaultRow& row : kDefaults)
        if (row.file == file) return row.text;
    return std::nullopt;
}

std::string pathOf(std::string_view file) { return std::string(kDirectory) + "/" + std::string(file); }

struct Input {
    std::array<std::optional<std::string>, kFileCount> files;
    std::vector<storage::Errno> plan;
};

Input split(std::string_view data) {
    Input input;
    if (data.empty()) return input;
    const char separator = data.front();
    data.remove_prefix(1);
    std::vector<std::string_view> pieces;
    for (;;) {
        const std::size_t at = data.find(separator);
        pieces.push_back(data.substr(0, at));
        if (at == std::string_view::npos) break;
        data.remove_prefix(at + 1);
    }
    for (std::size_t i = 0; i < kFileCount && i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        if (piece == std::string_view(&kMissingPiece, 1)) continue;
        if (piece.empty() || piece.front() != kHugePiece) {
            input.files[i] = std::string(piece);
            continue;
        }
        const std::string_view unit = piece.size() > 1 ? piece.substr(1) : std::string_view("9");
        std::string& huge = input.files[i].emplace();
        while (huge.size() <= storage::kMaxValueFileBytes) huge += unit;
    }
    if (pieces.size() > kFileCount) {
        for (const char step : pieces[kFileCount])
            input.plan.push_back(step == '1' ? EIO : step == '2' ? ENOSPC : step == '3' ? EACCES : 0);
    }
    return input;
}

// What the reads of one load returned, by file name.
struct ReadResult {
    std::string text;
    bool ok = false;       // the text is the file's own
    bool created = false;  // the file was missing and the read created it
};

struct Load {
    Settings settings;
    std::map<std::string, ReadResult> reads;
    std::size_t writes = 0;
};

Load load(MemoryFileLayer& layer) {
    Load result;
    storage::ValueFiles values(std::string(kDirectory), layer);
    values.setObserver([&result](const storage::ValueFileEvent& e) {
        if (e.kind == storage::ValueFileEventKind::Write) {
            ++result.writes;
            return;
        }
        check(result.reads.count(e.file) == 0, "each file is read once per load");
        result.reads[e.file] = ReadResult{e.text, e.ok, e.created};
    });
    gemwood::game::loadSettings(result.settings, values);
    return result;
}

void checkSettings(const Load& l) {
    const Settings& s = l.settings;
    auto textOf = [&l](std::string_view file) {
        const auto it = l.reads.find(std::string(file));
        check(it != l.reads.end(), "every file the settings need is read");
        return it->second.text;
    };
    const auto& row = gemwood::game::difficultyFor(textOf(storage::kDifficultyFile));
    check(s.difficulty == &row, "the difficulty follows difficulty.data");
    check(s.defaultMoveSpeed == row.moveSpeed && s.gameMoveSpeed == row.moveSpeed, "the speeds follow the difficulty");
    check(s.defaultMoveSpeed < 0, "the world scrolls down");

    const auto& group = *s.difficulty->records;
    const auto& other = &group == &storage::kEasyRecords ? storage::kSharedRecords : storage::kEasyRecords;
    check(s.bestScore == storage::parseRecord(textOf(group.bestScore)), "best score is the record's number");
    check(s.lifeGems == storage::parseRecord(textOf(group.lifeGems)), "gems are the record's number");
    check(s.highCombo == storage::parseRecord(textOf(group.highCombo)), "combo is the record's number");
    check(s.unlockedItems == storage::parseRecord(textOf(group.unlockedItems)), "unlocked is the record's number");
    check(s.oldUnlocked == s.unlockedItems, "the run starts from the unlocked count");
    for (const std::int64_t record : {s.bestScore, s.lifeGems, s.highCombo, s.unlockedItems})
        check(record >= 0 && record <= storage::kMaxRecordValue, "records stay in range");
    for (const std::string_view file : {other.bestScore, other.lifeGems, other.highCombo, other.unlockedItems})
        check(l.reads.count(std::string(file)) == 0, "the other group's records are not read");

    const std::string tilt = textOf(storage::kTiltFile), music = textOf(storage::kMusicFile),
                      sound = textOf(storage::kSoundFile), theme = textOf(storage::kThemeFile),
                      character = textOf(storage::kCharacterFile);
    check(s.tiltSpeed == (tilt == "0" ? "3" : tilt), "tilt is taken as it stands");
    check(s.musicOn == (music == "yes"), "music is on only for yes");
    check(s.soundsOn == (sound != "no"), "sounds are off only for no");
    check(s.gameTheme == (theme == "0" ? "classic" : theme), "the theme is taken as it stands");
    check(s.gameChar == (character == "0" ? "d" : character), "the character is taken as it stands");
}

void checkFiles(const MemoryFileLayer& layer, const std::map<std::string, std::string>& before, const Load& l) {
    std::set<std::string> known;
    for (const std::string_view file : storage::kAllValueFiles) {
        const std::string path = pathOf(file);
        known.insert(path);
        const auto was = before.find(path);
        const auto now = layer.files.find(path);
        const auto read = l.reads.find(std::string(file));
        const bool unchanged = (was == before.end() && now == layer.files.end()) ||
                               (was != before.end() && now != layer.files.end() && was->second == now->second);
        // "0" stood in for a file that is there and holds a value, yet could not be read.
        const bool unreadable = read != l.reads.end() && !read->second.ok && was != before.end() &&
                                was->second.size() <= storage::kMaxValueFileBytes;
        if (unreadable) check(unchanged, "a file that could not be read is left as it was");
        if (unchanged) continue;
        check(now != layer.files.end(), "no value file disappears");
        const std::optional<std::string_view> fallback = defaultOf(file);
        const bool createdZero = was == before.end() && now->second == storage::kDefaultValue;
        const bool wroteDefault = fallback && now->second == *fallback && read != l.reads.end() &&
                                  read->second.text == storage::kDefaultValue;
        check(createdZero || wroteDefault, "a file changes only to 0 on creation or to its default");
    }
    for (const auto& [path, content] : layer.files) {
        const std::string_view name = std::string_view(path).substr(path.rfind('/') + 1);
        check(known.count(path) == 1 || !storage::valueNameOfTemporary(name).empty(),
              "nothing but value files and their temporary files");
        if (path.find("/.") != std::string::npos)
            check(layer.failed(), "a temporary file is left only when a failure stopped its removal");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input = split(std::string_view(reinterpret_cast<const char*>(data), size));
    MemoryFileLayer layer;
    for (std::size_t i = 0; i < kFileCount; ++i)
        if (input.files[i]) layer.files[pathOf(storage::kAllValueFiles[i])] = *input.files[i];
    layer.plan = input.plan;
    const std::map<std::string, std::string> before = layer.files;

    const Load first = load(layer);
    checkSettings(first);
    checkFiles(layer, before, first);

    if (layer.failed()) return 0;
    // What the first load wrote is what the second one finds: nothing left to write.
    layer.plan.clear();
    const Load second = load(layer);
    checkSettings(second);
    const Settings& a = first.settings;
    const Settings& b = second.settings;
    check(a.gameTheme == b.gameTheme && a.gameChar == b.gameChar && a.tiltSpeed == b.tiltSpeed &&
              a.defaultMoveSpeed == b.defaultMoveSpeed && a.soundsOn == b.soundsOn && a.musicOn == b.musicOn &&
              a.bestScore == b.bestScore && a.lifeGems == b.lifeGems && a.highCombo == b.highCombo &&
              a.unlockedItems == b.unlockedItems && a.difficulty == b.difficulty,
          "a second load finds the same settings");
    check(second.writes == 0, "a second load writes nothing");
    return 0;
}
