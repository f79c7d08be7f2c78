/*
 * Checks, by tables of input and expected output, two ways of making control characters visible.
 * escapeForTerminal writes them as backslash escapes, line breaks included, while
 * withVisibleControls swaps them for symbols and keeps lines and tabs.
 */
#include "base/visible_text.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

// What a capture may hold that a terminal would act on: a title change (OSC), a screen clear
// (CSI), a bell, a C1 control introducer.
TEST(VisibleText, TerminalEscapesShowControlCharactersInsteadOfActingOnThem) {
    // Backslashes already in the text are not doubled, so the result cannot be turned back: an
    // escape character and a typed \e look alike. In the ill-formed case 0xff and the unfinished
    // 0xc3 each become U+FFFD, and the bracket after them survives.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "buy oat milk ☕", "buy oat milk ☕"},
        {"window title", "\x1b]0;pwned\x07 hi", "\\e]0;pwned\\x07 hi"},
        {"screen clear", "\x1b[2J\x1b[H", "\\e[2J\\e[H"},
        {"line breaks", "one\r\ntwo\nthree", "one\\r\\ntwo\\nthree"},
        {"tab stays", "a\tb", "a\tb"},
        {"other C0 and DEL", std::string("\x00\x01\x7f", 3), "\\x00\\x01\\x7f"},
        {"C1 controls", "\u009b2J \u0085 \u009d0;x\u009c", "\\u009b2J \\u0085 \\u009d0;x\\u009c"},
        {"ill-formed UTF-8", "a\xff\xc3(b", "a\uFFFD\uFFFD(b"},
        {"backslashes stay", "C:\\e\\x", "C:\\e\\x"},
    };
    for (const auto& c : cases) EXPECT_EQ(escapeForTerminal(c.in), c.out) << c.name;
}

TEST(VisibleText, MarkdownKeepsLinesAndShowsTheRestAsSymbols) {
    // A C0 control becomes U+2400 plus its code, so 0x1b gives U+241B; DEL gives U+2421, and C1
    // controls give U+FFFD. Explicit string lengths keep the NUL from ending the input early.
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text", "Ideas:\n- tiles\t- paint", "Ideas:\n- tiles\t- paint"},
        {"escape sequence", "\x1b[31mred\x1b[0m", "\u241b[31mred\u241b[0m"},
        {"bell, NUL and DEL", std::string("a\x07\x00\x7f", 4), "a\u2407\u2400\u2421"},
        {"carriage returns are line breaks", "a\r\nb\rc", "a\nb\nc"},
        {"C1 controls", "x\u009by\u0085", "x\uFFFDy\uFFFD"},
        {"ill-formed UTF-8", "a\xff", "a\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(withVisibleControls(c.in), c.out) << c.name;
}

} // namespace
} // namespace jotwing
