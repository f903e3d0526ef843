#include "game/run_record.hpp"
#include "gemwood_rules_version.hpp"

namespace gemwood::game {

// Apart from the records' reading and writing, so that those build without the made header.
std::string_view rulesVersion() { return kRulesVersion; }

}  // namespace gemwood::game
