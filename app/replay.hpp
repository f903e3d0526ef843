#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/script.hpp"
#include "storage/value_files.hpp"

namespace gemwood::app {

// What a session started from, so that its recording plays back exactly: the seed, the
// device it reported, and the value files it found.
struct RecordingHeader {
    std::uint64_t seed = 0;
    std::string model = "Desktop";
    std::string platform = "Linux";
    bool simulator = false;
    bool adsOff = false;
    std::vector<std::pair<std::string, std::string>> files;  // name, content
};

struct Recording {
    RecordingHeader header;
    std::vector<engine::ScriptCommand> commands;  // every input, with a state check each second
};

// The header lines ("#! key value", comments to the script parser) of a new recording.
std::string formatRecordingHeader(const RecordingHeader& header);
// The most a recording may be (its file's bytes), hold (inputs, a tap or a key press counting
// twice) and play (ms of game time): a replay holds all its inputs and runs flat out.
constexpr std::size_t kMaxRecordingBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxRecordingInputs = 1'000'000;
constexpr std::int64_t kMaxRecordingPlayMs = 24 * 3'600'000;

// Reads a recording a line at a time, as it comes from its file: its header and its script.
// Throws engine::ScriptError for a bad line (the header's too: a value file outside the
// catalogue or given twice, an oversized field) and for more inputs than a recording holds.
class RecordingReader {
public:
    // The next line, without its line end.
    void addLine(std::string_view line);
    // The recording; the reader is spent. Throws engine::ScriptError for a recording without a
    // seed, one that asks to write files and one that plays for longer than a recording may.
    Recording finish();

private:
    Recording recording_;
    engine::ScriptReader script_;
    bool seeded_ = false;
    int lineNo_ = 0;
};

// A whole recording's text through a RecordingReader.
Recording parseRecording(std::string_view text);
// The game's own value files (the catalogue's) found in `dir`, as a header keeps them; any
// other file of the folder, and a value that is a link or no regular file, is left out.
std::vector<std::pair<std::string, std::string>> snapshotValueFiles(const std::filesystem::path& dir);
// Writes the header's value files through `values`, as the game writes any value (replacing
// whatever stands at a name, never writing through it). False when one could not be written;
// each failure has printed its line.
bool restoreValueFiles(storage::ValueFiles& values, const RecordingHeader& header);

}  // namespace gemwood::app
