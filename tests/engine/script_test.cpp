// The input-script parser: what it accepts and every way a line can be wrong.
#include <gtest/gtest.h>

#include <string>

#include "engine/script.hpp"

namespace gemwood::testing {
namespace {

using engine::InputKind;
using engine::parseScript;

// One script goes through the parser and the resulting commands are checked by index. The script
// has 15 command lines, and tap and key each turn into two commands, which gives 17. Commands come
// out in time order rather than line order, so a changed time or an added line shifts the indexes
// below.
TEST(Script, ParsesEveryCommandAndExpandsTapsAndKeys) {
    const auto commands = parseScript(
        "# a session\n"
        "0 tilt -0.25\n"
        "100 tap 240 160   # the middle\n"
        "120 key escape\n"
        "200 touch began 10 20\n"
        "210 touch moved 11.5 21\n"
        "220 touch ended 12 22\n"
        "300 suspend\n300 resume\n300 exit\n"
        "400 keydown left\n450 keyup left\n"
        "500 alert 2\n600 screenshot a.png\n600 dump d.json\n700 quit\n");
    // Stops the test on a wrong count, since the indexing below would otherwise read past the end.
    ASSERT_EQ(commands.size(), 17u);
    EXPECT_EQ(commands[0].kind, InputKind::Tilt);
    EXPECT_DOUBLE_EQ(commands[0].gravity, -0.25);
    // The tap's end (150) comes after the key press (120) and before its release (170).
    EXPECT_EQ(commands[1].timeMs, 100);
    EXPECT_EQ(commands[2].kind, InputKind::KeyDown);
    // The tap at 100 lasts 50 ms, so its release at 150 falls between the key's press at 120 and
    // its release at 170.
    EXPECT_EQ(commands[3].timeMs, 150);
    EXPECT_EQ(commands[3].phase, engine::TouchPhase::Ended);
    EXPECT_EQ(commands[4].kind, InputKind::KeyUp);
    EXPECT_EQ(commands[4].timeMs, 170);
    // Index 5 is the touch that began at 200, so 6 is its move.
    EXPECT_DOUBLE_EQ(commands[6].x, 11.5);
    // Indexes 8 to 10 are the three commands sharing time 300, and 11 and 12 the separate keydown
    // and keyup.
    EXPECT_EQ(commands[13].button, 2);
    EXPECT_EQ(commands[14].file, "a.png");
    EXPECT_EQ(commands[16].kind, InputKind::Quit);
}

TEST(Script, EachMalformedLineNamesItsLineAndFault) {
    // `line` counts from 1 and includes comment and blank lines, and `says` need only be a part of
    // the message.
    struct Case {
        const char* script;
        int line;
        const char* says;
    };
    // In the control byte case the literal is split because "b" is a hex digit and would otherwise
    // be read into the \x01 escape.
    const Case cases[] = {
        {"100 quit\n50 quit\n", 2, "backwards"},
        {"abc quit\n", 1, "bad time"},
        {"-5 quit\n", 1, "bad time"},
        {"10\n", 1, "a time and a command"},
        {"10 jump\n", 1, "unknown command"},
        {"10 tilt\n", 1, "expected"},
        {"10 tilt fast\n", 1, "bad gravity"},
        {"10 touch pressed 1 2\n", 1, "phase"},
        {"10 touch began 1\n", 1, "expected"},
        {"10 touch moved 1 2\n", 1, "no touch"},
        {"10 touch began 1 2\n20 touch began 1 2\n", 2, "another"},
        {"10 tap 1 2\n30 tap 1 2\n", 2, "overlaps"},
        {"10 tap 1 2\n30 touch began 5 5\n", 2, "another"},
        {"10 key shift\n", 1, "unknown key"},
        {"10 alert 0\n", 1, "button"},
        {"10 alert one\n", 1, "button"},
        {"# fine\n\n10 dump\n", 3, "expected"},
        {"10 tap 1 2 3\n", 1, "expected"},
        // Found by fuzzing: a control byte would cut or garble a file name, and times near
        // the 64-bit limit overflowed a tap's end and the engine's clock.
        {"10 dump a\x01" "b\n", 1, "control character"},
        {"10 quit\n20 screenshot shot\x7f.png\n", 2, "control character"},
        {"1000000000001 quit\n", 1, "too far ahead"},
        {"9223372036854775807 tap 1 2\n", 1, "too far ahead"},
        {"999999999999 key p\n", 1, "second half"},
    };
    for (const auto& c : cases) {
        try {
            parseScript(c.script);
            // Does not stop the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.script;
        } catch (const engine::ScriptError& e) {
            EXPECT_EQ(e.line(), c.line) << c.script;
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.script << " -> " << e.what();
        }
    }
    // The first tap ends at 10 + 50 = 60, and an equal time is no overlap, unlike the tap at 30
    // above.
    EXPECT_NO_THROW(parseScript("10 tap 1 2\n60 tap 1 2\n"));  // one tap ends as the next begins
}

TEST(Script, FormattedCommandsKeepLongFileNamesWhole) {
    // Long enough to show up a formatter that writes into a small fixed buffer.
    const std::string name(300, 'd');
    const auto commands = parseScript("10 dump " + name + "\n");
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(engine::formatCommand(commands[0]), "10 dump " + name);
}

}  // namespace
}  // namespace gemwood::testing
