// Arbitrary bytes through the run record reader, as the scores service gets them from anyone.
// It must either refuse them with a sentence or give a record whose inputs decode within its
// length and that writes out and reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "game/run_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gemwood::game;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    RunRecord r;
    try {
        r = parseRunRecord(text);
    } catch (const RunRecordError& e) {
        gemwood::fuzz::check(std::string_view(e.what()).size() < 300, "a refusal is a sentence");
        return 0;
    }
    gemwood::fuzz::check(r.ticks >= 1 && r.ticks <= kMaxRunTicks, "a record's length is a run's");
    const auto inputs = engine::decodeInputs(r.inputs, r.tilt, 2, r.ticks);
    for (const auto& c : inputs)
        gemwood::fuzz::check(c.kind != engine::InputKind::Dump && c.kind != engine::InputKind::Screenshot &&
                                 c.kind != engine::InputKind::Quit,
                             "a run's inputs write nothing and end nothing");
    RunRecord again;
    try {
        again = parseRunRecord(formatRunRecord(r));
    } catch (const RunRecordError&) {
        gemwood::fuzz::check(false, "a written record reads back");
    }
    gemwood::fuzz::check(again.seed == r.seed && again.daily == r.daily && again.attempt == r.attempt &&
                             again.settings == r.settings && again.phase == r.phase && again.tilt == r.tilt &&
                             again.ticks == r.ticks && again.inputs == r.inputs && again.claimed == r.claimed &&
                             again.rules == r.rules,
                         "the record reads back the same");
    return 0;
}
