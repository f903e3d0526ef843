#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

namespace engine {

using Json = nlohmann::ordered_json;

// The process-wide trace: JSON lines {"t":MS,"f":TICK,"ev":NAME,...}, flushed per line.
// Disabled by default; emitting while disabled costs a branch.
class Trace {
public:
    Trace();
    ~Trace();
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

    // Opens the trace: "-" for standard output, otherwise a file; every line starts with
    // `linePrefix`. False if it cannot be opened.
    bool open(const std::string& target, std::string_view linePrefix = "");
    // Hands every event to `observer` as well, with or without a file (a tally of play).
    using Observer = std::function<void(std::string_view ev, const Json& fields)>;
    void observe(Observer observer) { observer_ = std::move(observer); }
    bool enabled() const { return out_ != nullptr || observer_ != nullptr; }

    // The errno of the write that failed since the last call, once; 0 when none did. After a
    // failure the trace writes no more lines (its observer still hears every event).
    int takeWriteError() { return std::exchange(writeError_, 0); }

    // The tick whose time and number stamp the following lines.
    void setTick(std::int64_t tick);

    // Writes one line; `fields` (an object) follows t, f and ev.
    void emit(std::string_view ev, const Json& fields);
    void emit(std::string_view ev) {
        if (enabled()) emit(ev, Json::object());
    }
    // The same, with the fields built only when the trace is on: the game's hot paths call
    // this, so that a run without a trace spends nothing on it.
    template <typename Build>
        requires std::is_invocable_r_v<Json, Build>
    void emit(std::string_view ev, Build&& build) {
        if (enabled()) emit(ev, build());
    }

private:
    std::FILE* out_ = nullptr;
    bool ownsFile_ = false;
    Observer observer_;
    std::string prefix_;
    std::int64_t tick_ = 0;
    int writeError_ = 0;
};

// `json` as text that is safe to print on a terminal: every control character and every
// letter beyond ASCII is a \u escape (valid UTF-8 reads back the same; invalid is replaced).
// Any nlohmann JSON type.
template <typename AnyJson>
std::string printableJson(const AnyJson& json, int indent = -1) {
    return json.dump(indent, ' ', true, AnyJson::error_handler_t::replace);
}

}  // namespace engine
