/*
 * Stamps events with the tick last set and writes them as JSON lines, after the observer has heard
 * them.
 */
#include "engine/trace.hpp"

#include <cerrno>

#include "engine/time.hpp"

namespace engine {

Trace::Trace() = default;

Trace::~Trace() {
    if (ownsFile_ && out_) std::fclose(out_);
}

bool Trace::open(const std::string& target, std::string_view linePrefix) {
    prefix_ = linePrefix;
    if (target == "-") {
        out_ = stdout;
        ownsFile_ = false;
        return true;
    }
    out_ = std::fopen(target.c_str(), "w");
    ownsFile_ = out_ != nullptr;
    return out_ != nullptr;
}

void Trace::setTick(std::int64_t tick) { tick_ = tick; }

void Trace::emit(std::string_view ev, const Json& fields) {
    if (observer_) observer_(ev, fields);
    if (!out_) return;
    Json line;
    line["t"] = Time::ofTick(tick_).wholeMs();
    line["f"] = tick_;
    line["ev"] = ev;
    for (const auto& [key, value] : fields.items()) line[key] = value;
    const std::string text = printableJson(line);
    // The flush is part of the test because buffered text can fail only there.
    if (std::fputs(prefix_.c_str(), out_) < 0 || std::fputs(text.c_str(), out_) < 0 || std::fputc('\n', out_) == EOF ||
        std::fflush(out_) != 0) {
        // errno is saved before fclose, which may change it. Clearing out_ stops further lines and
        // keeps the destructor from closing the file again.
        writeError_ = errno;
        if (ownsFile_) std::fclose(out_);
        out_ = nullptr;
        ownsFile_ = false;
    }
}

}  // namespace engine
