/*
 * Runs a table of texts through engine::printable and compares each result exactly: readable UTF-8
 * stays as it is, while each byte to be escaped becomes \x and two lowercase hex digits.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/printable.hpp"

namespace {

TEST(Printable, EscapesWhatCouldStartASequenceOrPassForOtherTextAndKeepsLetters) {
    struct Case {
        const char* label;
        std::string text, shown;
    };
    // A literal is split, as in "\x9b" "2J", because a hex escape would also swallow the 2; the
    // NUL row gives its length, or the string would end at "a".
    const Case cases[] = {
        {"plain text", "run-3.rec", "run-3.rec"},
        {"letters beyond ASCII", "Grüße, 森", "Grüße, 森"},
        {"C0 controls, DEL and the backslash", "a\x1b[2J\x07\n\r\t\x7f\\b", "a\\x1b[2J\\x07\\x0a\\x0d\\x09\\x7f\\x5cb"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b"},
        {"C1 controls as UTF-8", "\xc2\x9b" "2J\xc2\x85", "\\xc2\\x9b2J\\xc2\\x85"},
        {"a lone C1 byte", "\x9b" "2J", "\\x9b2J"},
        {"a right-to-left override and an isolate", "abc\xe2\x80\xaejpg.exe\xe2\x81\xa6", "abc\\xe2\\x80\\xaejpg.exe\\xe2\\x81\\xa6"},
        {"an overlong slash", "\xc0\xaf", "\\xc0\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"a sequence cut at the end", "ok\xe6\xa3", "ok\\xe6\\xa3"},
        {"a lead byte before plain text", "\xe6" "ab", "\\xe6ab"},
    };
    for (const Case& c : cases) {
        // Names the failing row, since all share one check.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(engine::printable(c.text), c.shown);
    }
}

}  // namespace
