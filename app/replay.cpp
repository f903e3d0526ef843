#include "app/replay.hpp"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <utility>

#include "engine/line_file.hpp"
#include "storage/catalog.hpp"
#include "storage/file_layer.hpp"

namespace gemwood::app {
namespace {

constexpr std::string_view kHeaderMark = "#! ";
constexpr std::size_t kMaxFileBytes = storage::kMaxValueFileBytes;
// A device model or platform name is a short label; anything longer is no recording of ours.
constexpr std::size_t kMaxLabelBytes = 64;

bool isCatalogued(std::string_view name) {
    return std::find(storage::kAllValueFiles.begin(), storage::kAllValueFiles.end(), name) !=
           storage::kAllValueFiles.end();
}

// A value file's bytes in a header field; "-" keeps an empty file's field.
std::string toHexField(std::string_view bytes) { return bytes.empty() ? "-" : engine::toHex(bytes); }

bool fromHexField(std::string_view hex, std::string& out, std::size_t maxBytes) {
    if (hex == "-") {
        out.clear();
        return true;
    }
    return engine::fromHex(hex, out, maxBytes);
}

// Split at the blanks the script parser also takes, so that a recording saved with CRLF
// line ends reads as its script lines do.
std::vector<std::string_view> fields(std::string_view line) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !blank(line[i])) ++i;
        // Blanks at the end of a line leave `start` at the line's end, and would otherwise add an
        // empty field.
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

}  // namespace

std::string formatRecordingHeader(const RecordingHeader& h) {
    std::ostringstream out;
    out << "# A recorded Gemwood session: gemwood --replay FILE plays it back.\n";
    out << kHeaderMark << "seed " << h.seed << "\n";
    out << kHeaderMark << "model " << toHexField(h.model) << "\n";
    out << kHeaderMark << "platform " << toHexField(h.platform) << "\n";
    out << kHeaderMark << "simulator " << (h.simulator ? 1 : 0) << "\n";
    out << kHeaderMark << "ads " << (h.adsOff ? "off" : "on") << "\n";
    for (const auto& [name, content] : h.files) out << kHeaderMark << "file " << name << " " << toHexField(content) << "\n";
    return out.str();
}

void RecordingReader::addLine(std::string_view line) {
    script_.addLine(line);
    const int lineNo = ++lineNo_;
    if (script_.size() > kMaxRecordingInputs)
        throw engine::ScriptError(lineNo, "the recording holds more than " + std::to_string(kMaxRecordingInputs) +
                                              " inputs");
    if (line.substr(0, kHeaderMark.size()) != kHeaderMark) return;
    const auto f = fields(line.substr(kHeaderMark.size()));
    if (f.empty()) throw engine::ScriptError(lineNo, "empty header line");
    auto fail = [&](const std::string& what) { throw engine::ScriptError(lineNo, what); };
    RecordingHeader& header = recording_.header;
    if (f[0] == "seed" && f.size() == 2) {
        const auto [end, ec] = std::from_chars(f[1].data(), f[1].data() + f[1].size(), header.seed);
        if (ec != std::errc{} || end != f[1].data() + f[1].size()) fail("bad seed");
        seeded_ = true;
    } else if (f[0] == "model" && f.size() == 2) {
        if (!fromHexField(f[1], header.model, kMaxLabelBytes)) fail("bad model");
    } else if (f[0] == "platform" && f.size() == 2) {
        if (!fromHexField(f[1], header.platform, kMaxLabelBytes)) fail("bad platform");
    } else if (f[0] == "simulator" && f.size() == 2 && (f[1] == "0" || f[1] == "1")) {
        header.simulator = f[1] == "1";
    } else if (f[0] == "ads" && f.size() == 2 && (f[1] == "on" || f[1] == "off")) {
        header.adsOff = f[1] == "off";
    } else if (f[0] == "file" && f.size() == 3) {
        // Only the game's own values, each once: a replay writes what the header holds.
        std::string content;
        if (!isCatalogued(f[1]) || !fromHexField(f[2], content, kMaxFileBytes)) fail("bad value file");
        for (const auto& file : header.files)
            if (file.first == f[1]) fail("a value file given twice");
        header.files.emplace_back(std::string(f[1]), std::move(content));
    } else {
        fail("unknown header line");
    }
}

Recording RecordingReader::finish() {
    if (!seeded_) throw engine::ScriptError(0, "a recording needs a seed");
    recording_.commands = script_.finish();
    for (const engine::ScriptCommand& c : recording_.commands) {
        // Recordings are shared: one that could write a dump or a picture could overwrite any
        // file of the player's. What to write is the replaying command line's choice alone.
        if (c.kind == engine::InputKind::Screenshot || c.kind == engine::InputKind::Dump)
            throw engine::ScriptError(c.line, "a recording holds inputs only, not files to write");
        // A replay runs flat out: a session of days would hold the machine for days.
        if (c.timeMs > kMaxRecordingPlayMs)
            throw engine::ScriptError(c.line, "the recording plays for more than 24 hours of game time");
    }
    return std::move(recording_);
}

Recording parseRecording(std::string_view text) {
    RecordingReader reader;
    engine::forEachLine(text, [&reader](std::string_view line) { reader.addLine(line); });
    return reader.finish();
}

std::vector<std::pair<std::string, std::string>> snapshotValueFiles(const std::filesystem::path& dir) {
    // The catalogue's files only: whatever else sits in the folder is not the game's to share.
    storage::PosixFileLayer files;
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string_view name : storage::kAllValueFiles) {
        const std::string path = (dir / name).string();
        storage::FileHandle handle{};
        if (files.openForRead(path, handle) != 0) continue;
        std::string content;
        // Asking for one byte more than the limit shows a file that is too large; reading just the
        // limit would pass its cut-off start as the whole content. Such a file, like one that
        // cannot be opened or read, is left out without a message.
        const storage::Errno error = files.readAll(handle, kMaxFileBytes + 1, content);
        static_cast<void>(files.close(handle));
        if (error == 0 && content.size() <= kMaxFileBytes) found.emplace_back(std::string(name), std::move(content));
    }
    // Sorting by name makes the header's order independent of the catalogue's.
    std::sort(found.begin(), found.end());
    return found;
}

bool restoreValueFiles(storage::ValueFiles& values, const RecordingHeader& header) {
    bool allWritten = true;
    for (const auto& [name, content] : header.files)
        allWritten = values.write(name, content) == storage::WriteFailure::None && allWritten;
    return allWritten;
}

}  // namespace gemwood::app
