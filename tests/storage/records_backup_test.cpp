/*
 * Carries a set of records from one real folder to another through a backup string, then feeds the
 * backup reader bad and unusual input. The round trip writes values through ValueFiles, packs them
 * with makeBackup, parses the string with readBackup and applies the result with restoreBackup.
 * The other tests call readBackup alone on JSON built by hand. Its refusal text has to be looked
 * at first: empty means the values can be restored.
 */
#include "storage/records_backup.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "storage/catalog.hpp"
#include "storage/value_files.hpp"

namespace gemwood::storage {
namespace {

namespace fs = std::filesystem;

// A data folder of real files under /tmp, removed afterwards.
struct DataFolder {
    DataFolder() {
        std::string pattern = (fs::temp_directory_path() / "gemwood-backup-XXXXXX").string();
        // mkdtemp overwrites the X's in place, so it needs the string's own writable buffer, and
        // the path is taken only once the folder exists.
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~DataFolder() {
        std::error_code ignored;
        // The error_code overload reports failure without throwing, which matters inside a
        // destructor.
        fs::remove_all(path, ignored);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;
    fs::path path;
};

std::string withValues(const std::string& values) {
    // The prefix leaves two objects open and the suffix closes both, so the argument is the bare
    // inside of "values": passing "a": "5" ends the text with {"a": "5"}}.
    return R"({"format": "gemwood-records", "version": 1, "values": {)" + values + "}}";
}

TEST(RecordsBackup, SavedRecordsComeBackIntoAnotherFolder) {
    DataFolder from, to;
    PosixFileLayer layer;
    ValueFiles source(from.path.string(), layer);
    ASSERT_EQ(source.write(kSharedRecords.bestScore, "1234"), WriteFailure::None);
    ASSERT_EQ(source.write(kThemeFile, "spook"), WriteFailure::None);
    ASSERT_EQ(source.write(kMusicVolumeFile, "40%"), WriteFailure::None);
    ASSERT_EQ(source.write(kPlayerKeyFile, std::string(64, 'a')), WriteFailure::None);
    const std::string backup = makeBackup(source);
    EXPECT_EQ(backup.find(kPlayerKeyFile), std::string::npos) << "the player's key stays out";

    ValueFiles target(to.path.string(), layer);
    // The target starts with another best score and with a setting the backup lacks, so the checks
    // below tell a replaced value and a reset one from values left alone.
    ASSERT_EQ(target.write(kSharedRecords.bestScore, "99"), WriteFailure::None);
    ASSERT_EQ(target.write(kCountdownFile, "yes"), WriteFailure::None);
    const BackupContents contents = readBackup(backup);
    // An assertion, not an expectation: a refused backup must not go on to the restore.
    ASSERT_EQ(contents.refusal, "");
    ASSERT_EQ(restoreBackup(target, contents), WriteFailure::None);
    EXPECT_EQ(target.readIfPresent(kSharedRecords.bestScore), "1234");
    EXPECT_EQ(target.readIfPresent(kThemeFile), "spook");
    EXPECT_EQ(target.readIfPresent(kMusicVolumeFile), "40%");
    EXPECT_EQ(target.readIfPresent(kCountdownFile), "0") << "a setting the backup never had goes back to unset";
    // Values never set stay missing files: the folder holds only what the backup had set.
    EXPECT_FALSE(fs::exists(to.path / std::string(kEasyRecords.bestScore)));
    EXPECT_FALSE(fs::exists(to.path / std::string(kPlayerKeyFile)));
}

TEST(RecordsBackup, RefusesAnythingButAWholeGoodBackup) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The nested case is two halves of kMaxBackupBytes, so it stays within the size limit and has
    // to be refused for its shape. The last case has kMaxBackupBytes digits plus the JSON around
    // them, so it is over the limit.
    const std::vector<Case> cases{
        {"empty", ""},
        {"not JSON", "best score: 1234"},
        {"JSON but no object", "[1, 2, 3]"},
        {"another game's JSON", R"({"format": "other-game-save", "version": 1, "values": {}})"},
        {"no format", R"({"version": 1, "values": {}})"},
        {"a later version", R"({"format": "gemwood-records", "version": 2, "values": {}})"},
        {"a version as text", R"({"format": "gemwood-records", "version": "1", "values": {}})"},
        {"values not an object", R"({"format": "gemwood-records", "version": 1, "values": []})"},
        {"an unknown name", withValues(R"("TiMQGcpCZv.data": "5", "cheats.data": "yes")")},
        {"the player's key", withValues(R"("player.data": ")" + std::string(64, 'a') + "\"")},
        {"the run queue", withValues(R"("runqueue.data": "[]")")},
        {"a path for a name", withValues(R"("../TiMQGcpCZv.data": "5")")},
        {"a score with a sign", withValues(R"("TiMQGcpCZv.data": "-5")")},
        {"a score too long", withValues(R"("TiMQGcpCZv.data": "1000000000000")")},
        {"a score as a number", withValues(R"("TiMQGcpCZv.data": 5)")},
        {"a volume past 100%", withValues(R"("musicvolume.data": "150%")")},
        {"an unknown dead zone", withValues(R"("deadzone.data": "huge")")},
        {"a neutral tilt out of form", withValues(R"("calibration.data": "0.5")")},
        {"music neither yes nor no", withValues(R"("music.data": "loud")")},
        {"a control byte in a word", withValues(R"("theme.data": "spook\n")")},
        {"deeply nested", std::string(kMaxBackupBytes / 2, '[') + std::string(kMaxBackupBytes / 2, ']')},
        {"too large", withValues(R"("stats.data": ")" + std::string(kMaxBackupBytes, '1') + "\"")},
    };
    for (const Case& c : cases) {
        const BackupContents contents = readBackup(c.bytes);
        EXPECT_NE(contents.refusal, "") << c.what;
        // A refusal carries no values at all, not even those parsed before the bad one, such as
        // the valid score in the unknown-name case.
        EXPECT_TRUE(contents.values.empty()) << c.what;
    }
}

TEST(RecordsBackup, TakesEveryValueItsFileTakes) {
    const BackupContents contents = readBackup(withValues(
        R"("TiMQGcpCZv.data": "007", "calibration.data": "-0.250", "deadzone.data": "large", )"
        R"("effectsvolume.data": "0%", "reduceflashes.data": "no", "char.data": "purple moe", "stats.data": "0")"));
    ASSERT_EQ(contents.refusal, "");
    // Seven values are given, yet the result has an entry for every known file: names left out are
    // filled in as "0", as the easy best score below shows.
    EXPECT_EQ(contents.values.size(), kAllValueFiles.size());
    EXPECT_EQ(contents.values.at("calibration.data"), "-0.250");
    EXPECT_EQ(contents.values.at(std::string(kEasyRecords.bestScore)), "0");
}

}  // namespace
}  // namespace gemwood::storage
