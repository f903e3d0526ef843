#pragma once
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
// Reads a recording: its header and its script. Throws engine::ScriptError for a bad line
// (the header's too: a value file outside the catalogue or given twice, an oversized field),
// for a recording without a seed and for one that asks to write files.
Recording parseRecording(std::string_view text);
// The game's own value files (the catalogue's) found in `dir`, as a header keeps them; any
// other file of the folder, and a value that is a link or no regular file, is left out.
std::vector<std::pair<std::string, std::string>> snapshotValueFiles(const std::filesystem::path& dir);
// Writes the header's value files through `values`, as the game writes any value (replacing
// whatever stands at a name, never writing through it). False when one could not be written;
// each failure has printed its line.
bool restoreValueFiles(storage::ValueFiles& values, const RecordingHeader& header);

}  // namespace gemwood::app
