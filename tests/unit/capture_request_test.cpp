/*
 * Checks the capture command in three stages: arguments become a request, raw text is prepared for
 * saving, and the usage text names what a caller can rely on. The first three tests are tables
 * whose loop names the running row through SCOPED_TRACE, so a failure points at its case. Parsing
 * reports mistakes through an error string and valid(), while preparation gives either a text or
 * an error. The two stages are tested apart: parsing accepts an empty argument, and only
 * preparation refuses an empty text.
 */
#include "app/capture_request.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

TEST(CaptureRequest, ArgumentsAndTheirSpellings) {
    // Rows fill the fields in order and leave out trailing ones, so {{"-"}, "", true} means
    // standard input with the other flags false. Words are joined with one space after options are
    // taken out: "gym", "-n", "tomorrow" gives "gym tomorrow". An empty word still counts, so "
    // spaced  " and "" end in three spaces.
    struct Case {
        std::vector<std::string> args;
        std::string text;
        bool fromStandardInput = false;
        bool dryRun = false;
        bool verbose = false;
        bool help = false;
    } cases[] = {
        {{"buy", "milk"}, "buy milk"},
        {{"remind me to call mom tomorrow"}, "remind me to call mom tomorrow"},
        {{"-"}, "", true},
        {{"--dry-run", "gym tomorrow"}, "gym tomorrow", false, true},
        {{"gym", "-n", "tomorrow"}, "gym tomorrow", false, true},
        {{"-v", "-", "--dry-run"}, "", true, true, true},
        {{"--verbose", "x"}, "x", false, false, true},
        // After "--" everything is text, a lone "-" included.
        {{"--", "-5 degrees", "--dry-run"}, "-5 degrees --dry-run"},
        {{"--", "-"}, "-"},
        {{"--", "--help"}, "--help"},
        {{"  spaced  ", ""}, "  spaced   "},
        {{""}, ""},
        {{"--help"}, "", false, false, false, true},
        {{"-h", "--bogus"}, "", false, false, false, true}, // help wins, even beside a mistake
        {{"x", "-h"}, "", false, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto request = parseCaptureArguments(c.args);
        // A failed ASSERT leaves the whole test, so the rows after a refused one do not run.
        ASSERT_TRUE(request.valid()) << request.error;
        EXPECT_EQ(request.help, c.help);
        // Help makes the rest of the request irrelevant, so the other fields are not compared for
        // these rows.
        if (c.help) continue;
        EXPECT_EQ(request.text, c.text);
        EXPECT_EQ(request.fromStandardInput, c.fromStandardInput);
        EXPECT_EQ(request.dryRun, c.dryRun);
        EXPECT_EQ(request.verbose, c.verbose);
    }
}

// An option alone does not count as text, and neither does a bare "--". A second "-" is treated
// like any other text beside the first.
TEST(CaptureRequest, MistakesAreExplained) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{}, "capture needs a text, or '-' to read it from standard input"},
        {{"--dry-run"}, "capture needs a text, or '-' to read it from standard input"},
        {{"--"}, "capture needs a text, or '-' to read it from standard input"},
        {{"--bogus", "x"}, "unknown option '--bogus' for capture (a text that begins with '-' goes after '--')"},
        {{"-5 degrees"}, "unknown option '-5 degrees' for capture (a text that begins with '-' goes after '--')"},
        {{"-", "more"}, "'-' reads the text from standard input; give no other text with it"},
        {{"-", "-"}, "'-' reads the text from standard input; give no other text with it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto request = parseCaptureArguments(c.args);
        EXPECT_FALSE(request.valid());
        EXPECT_EQ(request.error, c.error);
    }
}

TEST(CaptureRequest, TextIsCheckedBeforeAnythingIsSaved) {
    // One byte is added to this for the smallest text that must be refused: 1048576 bytes pass,
    // 1048577 do not.
    const std::string limit(kMaxCaptureBytes, 'x');
    struct Case {
        const char* name;
        std::string raw;
        // Only standard input loses its closing line breaks, and it does so before the size is
        // measured: the limit plus "\r\n\n" still passes.
        bool fromStandardInput;
        std::optional<std::string> text; // none: refused with `error`
        // Byte positions count from zero: in "caf\xc3 au lait" the lead byte 0xC3 sits at 3 and a
        // space follows where a continuation byte is needed. The NUL row gives its length, because
        // a string built from the bare literal would end at "a".
        std::string error;
    } cases[] = {
        {"plain", "buy milk", false, "buy milk", ""},
        {"standard input loses its closing line breaks", "buy milk\r\n\n", true, "buy milk", ""},
        {"inner line breaks stay", "line one\nline two\n", true, "line one\nline two", ""},
        {"arguments keep theirs", "buy milk\n", false, "buy milk\n", ""},
        {"white space around stays", "  buy milk\t", true, "  buy milk\t", ""},
        {"exactly the limit", limit, false, limit, ""},
        {"the limit and its closing line breaks from standard input", limit + "\r\n\n", true, limit, ""},
        {"one byte more from standard input", limit + "x\n", true, std::nullopt,
         "the text is longer than 1 MiB (1048576 bytes)"},
        {"one byte more", limit + "x", false, std::nullopt, "the text is longer than 1 MiB (1048576 bytes)"},
        {"invalid UTF-8", "caf\xc3 au lait", false, std::nullopt, "the text is not valid UTF-8 (at byte 3)"},
        {"overlong form", "\xc0\xaf", true, std::nullopt, "the text is not valid UTF-8 (at byte 0)"},
        {"encoded surrogate", "ok \xed\xa0\x80", false, std::nullopt, "the text is not valid UTF-8 (at byte 3)"},
        {"cut short at the end", "caf\xc3", true, std::nullopt, "the text is not valid UTF-8 (at byte 3)"},
        {"NUL", std::string("a\0b", 3), true, std::nullopt, "the text holds a NUL character (binary data?)"},
        {"empty", "", false, std::nullopt, "the text is empty"},
        {"only line breaks from standard input", "\n\n", true, std::nullopt, "the text is empty"},
        {"blank", " \t\u00a0\u3000", false, std::nullopt, "the text is blank"},
        {"emoji and accents", "caf\u00e9 \u2615\ufe0f", false, "caf\u00e9 \u2615\ufe0f", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureText prepared = prepareCaptureText(c.raw, c.fromStandardInput);
        // The comparison is between optionals, so a refusal must leave no text at all; an empty
        // string would fail here.
        EXPECT_EQ(prepared.text, c.text);
        EXPECT_EQ(prepared.error, c.error);
    }
}

TEST(CaptureRequest, HelpNamesTheOptionsAndExitStatuses) {
    const std::string usage = captureUsageText("jotwing");
    // The opening is compared exactly, program name included; the phrases below may stand
    // anywhere, so the wording around them can change freely.
    EXPECT_TRUE(usage.starts_with("Usage: jotwing capture [OPTION]... TEXT...\n"));
    for (const char* text : {"--dry-run", "--verbose", "--help", "1 MiB", "Exit status: 0", "1 when nothing was saved",
                             "2 on a wrong command line", "standard input"})
        EXPECT_NE(usage.find(text), std::string::npos) << text;
}

} // namespace
} // namespace jotwing
