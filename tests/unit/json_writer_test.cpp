/*
 * Checks the bytes that appendJsonScalar and appendJsonObject add to a caller's string, and the
 * false they return for a value JSON cannot hold. The scalar checks are one table of cases, each
 * run as a named test of its own; the object checks then look at member order, key escaping and
 * the empty object. In both, a refusal is judged by the return value alone, so the tests say
 * nothing about what the string holds afterwards.
 */
#include "app/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace jotwing {
namespace {

struct ScalarCase {
    const char* name;
    JsonScalar value;
    std::string expected; // empty = cannot be written
};

class JsonScalars : public ::testing::TestWithParam<ScalarCase> {};

TEST_P(JsonScalars, AreWrittenExactlyOrRefused) {
    const auto& c = GetParam();
    std::string out;
    const bool ok = appendJsonScalar(out, c.value);
    // An empty expectation can stand for a refusal because no written scalar is empty: even the
    // empty string comes out as its two quotes.
    if (c.expected.empty()) {
        EXPECT_FALSE(ok);
    } else {
        EXPECT_TRUE(ok);
        EXPECT_EQ(out, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, JsonScalars,
    ::testing::Values(
        ScalarCase{"true", true, "true"}, ScalarCase{"false", false, "false"},
        ScalarCase{"zero", std::int64_t{0}, "0"},
        ScalarCase{"int64Max", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        ScalarCase{"int64Min", std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        ScalarCase{"double", 0.1, "0.1"}, ScalarCase{"negativeDouble", -2.5e-300, "-2.5e-300"},
        ScalarCase{"nan", std::nan(""), ""}, ScalarCase{"infinity", std::numeric_limits<double>::infinity(), ""},
        ScalarCase{"plain", std::string("Note Created"), "\"Note Created\""},
        ScalarCase{"quotesAndBackslash", std::string("say \"hi\" \\ /"), R"("say \"hi\" \\ /")"},
        ScalarCase{"controls", std::string("a\nb\rc\td\be\ff\x01g\x1f"), R"("a\nb\rc\td\be\ff\u0001g\u001f")"},
        ScalarCase{"nul", std::string("a\0b", 3), R"("a\u0000b")"},
        // A terminal acts on DEL and the C1 controls as well (U+009B starts a control sequence).
        ScalarCase{"delAndC1", std::string("\x7f \u009b2J \u0085 \u00a0"), "\"\\u007f \\u009b2J \\u0085 \u00a0\""},
        ScalarCase{"unicodeKeptAsUtf8", std::string("Zoë ✓ 🎉 \u2028"), "\"Zoë ✓ 🎉 \u2028\""},
        ScalarCase{"empty", std::string(), "\"\""},
        ScalarCase{"loneContinuation", std::string("\x80"), ""},
        ScalarCase{"truncatedSequence", std::string("caf\xC3"), ""},
        ScalarCase{"overlongSlash", std::string("\xC0\xAF"), ""},
        ScalarCase{"encodedSurrogate", std::string("\xED\xA0\x80"), ""},
        ScalarCase{"aboveUnicode", std::string("\xF4\x90\x80\x80"), ""},
        ScalarCase{"highestCodePoint", std::string("\xF4\x8F\xBF\xBF"), "\"\xF4\x8F\xBF\xBF\""}),
    [](const auto& p) { return std::string(p.param.name); });

// The members go in as b, a" and c and come out with a" first, and the quote inside that key is
// escaped just as it would be in a value.
TEST(JsonObjectWriter, WritesCompactSortedMembers) {
    std::string out;
    ASSERT_TRUE(appendJsonObject(out, JsonObject{{"b", true}, {"a\"", std::int64_t{1}}, {"c", std::string("x")}}));
    EXPECT_EQ(out, R"({"a\"":1,"b":true,"c":"x"})");
    // Writing appends, so without the clear the second object would follow the first in the
    // string.
    out.clear();
    ASSERT_TRUE(appendJsonObject(out, JsonObject{}));
    EXPECT_EQ(out, "{}");
}

TEST(JsonObjectWriter, RefusesABadKeyOrValue) {
    std::string out;
    // The byte 0xFF occurs nowhere in valid UTF-8, so a key is held to the same rule as a string
    // value.
    EXPECT_FALSE(appendJsonObject(out, JsonObject{{"ok", true}, {std::string("\xFF"), true}}));
    out.clear();
    EXPECT_FALSE(appendJsonObject(out, JsonObject{{"ok", std::nan("")}}));
}

} // namespace
} // namespace jotwing
