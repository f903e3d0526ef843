// Arbitrary text through the recording reader. It must either name a bad line or return a
// header whose value files are plain names of value size, and a recording that writes out and
// reads back as the same header and commands.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/replay.hpp"
#include "fuzz_check.hpp"
#include "storage/value_files.hpp"

namespace {

using gemwood::fuzz::check;

bool sameCommand(const engine::ScriptCommand& a, const engine::ScriptCommand& b) {
    return a.timeMs == b.timeMs && a.kind == b.kind && a.gravity == b.gravity && a.phase == b.phase &&
           a.x == b.x && a.y == b.y && a.key == b.key && a.button == b.button && a.file == b.file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using gemwood::app::Recording;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Recording recording;
    try {
        recording = gemwood::app::parseRecording(text);
    } catch (const engine::ScriptError&) {
        return 0;
    }
    for (const auto& [name, content] : recording.header.files) {
        check(gemwood::storage::isValidValueFileName(name), "header files have plain names");
        check(content.size() <= gemwood::storage::kMaxValueFileBytes, "header files hold a value");
    }

    std::string written = gemwood::app::formatRecordingHeader(recording.header);
    for (const auto& c : recording.commands) written += engine::formatCommand(c) + "\n";
    Recording again;
    try {
        again = gemwood::app::parseRecording(written);
    } catch (const engine::ScriptError&) {
        check(false, "a written recording reads back");
    }
    const auto& a = recording.header;
    const auto& b = again.header;
    check(a.seed == b.seed && a.model == b.model && a.platform == b.platform && a.simulator == b.simulator &&
              a.adsOff == b.adsOff && a.files == b.files,
          "the header reads back the same");
    check(recording.commands.size() == again.commands.size(), "every command reads back");
    for (std::size_t i = 0; i < recording.commands.size(); ++i)
        check(sameCommand(recording.commands[i], again.commands[i]), "every command reads back the same");
    return 0;
}
