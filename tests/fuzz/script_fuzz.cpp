// Arbitrary text through the input-script parser. It must either name a bad line or return
// commands in time order, with touches that begin and end in turn, that format back into a
// script giving the very same commands (a recording is written that way).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/script.hpp"
#include "fuzz_check.hpp"

namespace {

using engine::InputKind;
using engine::ScriptCommand;
using engine::TouchPhase;
using gemwood::fuzz::check;

bool sameCommand(const ScriptCommand& a, const ScriptCommand& b) {
    return a.timeMs == b.timeMs && a.kind == b.kind && a.gravity == b.gravity && a.phase == b.phase &&
           a.x == b.x && a.y == b.y && a.key == b.key && a.button == b.button && a.file == b.file;
}

void checkOrder(const std::vector<ScriptCommand>& commands) {
    std::int64_t last = 0;
    bool down = false;
    for (const ScriptCommand& c : commands) {
        check(c.timeMs >= last, "times never decrease");
        last = c.timeMs;
        check(c.line >= 1, "every command names its line");
        if (c.kind != InputKind::Touch) continue;
        if (c.phase == TouchPhase::Began) {
            check(!down, "a touch begins only when none is down");
            down = true;
        } else {
            check(down, "a touch moves or ends only while down");
            down = c.phase != TouchPhase::Ended;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptCommand> commands;
    try {
        commands = engine::parseScript(text);
    } catch (const engine::ScriptError& e) {
        check(e.line() >= 1, "an error names a line");
        return 0;
    }
    checkOrder(commands);

    std::string formatted;
    for (const ScriptCommand& c : commands) formatted += engine::formatCommand(c) + "\n";
    std::vector<ScriptCommand> again;
    try {
        again = engine::parseScript(formatted);
    } catch (const engine::ScriptError&) {
        check(false, "formatted commands parse again");
    }
    check(again.size() == commands.size(), "formatting keeps every command");
    for (std::size_t i = 0; i < commands.size(); ++i)
        check(sameCommand(commands[i], again[i]), "formatting keeps every field");
    return 0;
}
