/*
 * Counts trace events against the table of rules and writes the result as text. note() is fed one
 * event at a time and raises the counter at the same index as the matching rule, so counts_ and
 * kRuleSigns must stay in step. The report and the list of unexercised rules are worked out from
 * those counters on request.
 */
#include "app/rule_tally.hpp"

#include <cstdio>

namespace gemwood::app {
namespace {

// A field's text as the table writes it: strings as they are, numbers in decimal.
bool fieldIs(const engine::Json& fields, std::string_view key, std::string_view value) {
    // A rule that leaves a key empty sets no condition there.
    if (key.empty()) return true;
    const auto it = fields.find(key);
    if (it == fields.end()) return false;
    if (it->is_string()) {
        const auto& text = it->get_ref<const std::string&>();
        return value == "*" ? !text.empty() : text == value;
    }
    // Values other than strings are compared by their JSON text: the number 3 matches "3".
    return value == "*" || it->dump() == value;
}

}  // namespace

void RuleTally::note(std::string_view ev, const engine::Json& fields) {
    for (std::size_t i = 0; i < kRuleSigns.size(); ++i) {
        const RuleSign& r = kRuleSigns[i];
        // The loop does not stop at a match, so one event can count for several rules.
        if (r.ev == ev && fieldIs(fields, r.key1, r.value1) && fieldIs(fields, r.key2, r.value2)) ++counts_[i];
    }
}

std::vector<std::string_view> RuleTally::neverExercised() const {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < kRuleSigns.size(); ++i)
        if (counts_[i] == 0) out.push_back(kRuleSigns[i].label);
    return out;
}

std::string RuleTally::report() const {
    std::string out = "rules exercised:\n";
    for (std::size_t i = 0; i < kRuleSigns.size(); ++i) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-34s %lld\n", std::string(kRuleSigns[i].label).c_str(),
                      static_cast<long long>(counts_[i]));
        out += line;
    }
    const auto never = neverExercised();
    if (never.empty()) return out + "every rule was exercised\n";
    out += "never exercised:";
    for (std::size_t i = 0; i < never.size(); ++i) out += (i ? ", " : " ") + std::string(never[i]);
    return out + "\n";
}

}  // namespace gemwood::app
