#pragma once
#include <string>
#include <string_view>

namespace engine {

// Text from outside the game (a file name, a recording's labels, a script's line, what a
// server or a client sent) as it may be printed on a terminal: every byte of a control
// character (C0, DEL, and C1 such as the one-byte CSI, raw or as UTF-8), of a mark that
// reorders the rest of the line (the bidirectional embeddings, overrides and isolates), of
// broken UTF-8 and the backslash itself become \xNN, so that nothing printed can start an
// escape sequence, end the line or pass for another text. Valid UTF-8 letters stay as they are.
std::string printable(std::string_view text);

}  // namespace engine
