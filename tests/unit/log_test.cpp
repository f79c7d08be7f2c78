/*
 * Checks what the logs write and how their helpers read it back. StdoutLog is pointed at a
 * temporary file and compared by its exact output, and its level setting is read from an
 * environment variable that one test changes and then restores. The level names, the hiding of
 * user texts behind their length, and the search functions of the CapturedLog fake are checked as
 * well. Other tests rely on that fake to find log lines, so its matching rules matter beyond this
 * place.
 */
#include "base/log.h"
#include "support/fakes/captured_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace jotwing {
namespace {

// What a StdoutLog writes, read back from a temporary file.
std::string writtenBy(LogLevel shown, const std::function<void(StdoutLog&)>& use) {
    std::FILE* file = std::tmpfile();
    // Returns a readable text instead of using a null stream, so the comparison in the test fails
    // and shows the cause.
    if (!file) return "(no temporary file)";
    StdoutLog log(false, shown, file);
    use(log);
    // The stream was just written to, and C requires a repositioning call before the same stream
    // may be read.
    std::rewind(file);
    std::string text;
    // The variable is an int so that EOF differs from every byte value, which matters for the
    // UTF-8 bytes of the emoji.
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
}

// Errors and warnings carry their level word; normal events read as they always did; debug lines
// appear only when asked for.
TEST(StdoutLog, ShowsTheLevelsUpToTheChosenOneEachMarkedByItsWord) {
    const struct {
        LogLevel shown;
        std::string out;
    } cases[] = {
        {LogLevel::error, "error: ❌ Failed to save\n"},
        {LogLevel::warning, "error: ❌ Failed to save\nwarning: ⚠️ No microphone\n"},
        {LogLevel::info, "error: ❌ Failed to save\nwarning: ⚠️ No microphone\n✨ Jotwing is running\n"},
        {LogLevel::debug,
         "error: ❌ Failed to save\nwarning: ⚠️ No microphone\n✨ Jotwing is running\ndebug: 🔄 Focus changed\n"},
    };
    // The same four messages go into a new log per row, and each row lets one more through: error
    // shows one line, debug all four. Info has no level word in front.
    for (const auto& c : cases) {
        EXPECT_EQ(writtenBy(c.shown,
                            [](StdoutLog& log) {
                                log.error("❌ Failed to save");
                                log.warning("⚠️ No microphone");
                                log.info("✨ Jotwing is running");
                                log.debug("🔄 Focus changed");
                            }),
                  c.out)
            << levelName(c.shown);
    }
}

TEST(StdoutLog, TheLevelComesFromTheEnvironmentAndANameThatIsNoLevelIsSaid) {
    const char* const before = std::getenv(StdoutLog::levelVariable);
    // Copies the value at once, because the pointer from getenv may no longer be valid after
    // setenv or unsetenv.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    // An unset variable and a wrong name both give info, but only the wrong name yields a problem
    // text. Level names are read in either case, and the line break in the last row is shown as ?
    // in the message.
    const struct {
        std::optional<std::string> value;
        LogLevel level;
        std::optional<std::string> problem;
    } cases[] = {
        {std::nullopt, LogLevel::info, std::nullopt},
        {"debug", LogLevel::debug, std::nullopt},
        {"WARNING", LogLevel::warning, std::nullopt},
        {"error", LogLevel::error, std::nullopt},
        {"verbose", LogLevel::info,
         "JOTWING_LOG_LEVEL=\"verbose\" names no level (error, warning, info or debug) - showing errors, warnings and "
         "info"},
        {"", LogLevel::info,
         "JOTWING_LOG_LEVEL=\"\" names no level (error, warning, info or debug) - showing errors, warnings and info"},
        // The warning stays one line.
        {"de\nbug", LogLevel::info,
         "JOTWING_LOG_LEVEL=\"de?bug\" names no level (error, warning, info or debug) - showing errors, warnings and "
         "info"},
    };
    for (const auto& c : cases) {
        if (c.value) ::setenv(StdoutLog::levelVariable, c.value->c_str(), 1);
        else ::unsetenv(StdoutLog::levelVariable);
        EXPECT_EQ(StdoutLog::levelFromEnvironment(), c.level) << c.value.value_or("(unset)");
        EXPECT_EQ(StdoutLog::levelSettingProblem(), c.problem) << c.value.value_or("(unset)");
    }
    // Puts the variable back for the tests that follow. The checks above are EXPECT, not ASSERT,
    // so a failed one does not skip this step.
    if (saved) ::setenv(StdoutLog::levelVariable, saved->c_str(), 1);
    else ::unsetenv(StdoutLog::levelVariable);
}

TEST(LogLevel, NamesReadBackAsTheirLevels) {
    for (const LogLevel level : {LogLevel::error, LogLevel::warning, LogLevel::info, LogLevel::debug})
        EXPECT_EQ(levelNamed(levelName(level)), level) << levelName(level);
    EXPECT_EQ(levelNamed("Debug"), LogLevel::debug);
    EXPECT_EQ(levelNamed("err"), std::nullopt);
    // A trailing space is not trimmed, so the name does not match.
    EXPECT_EQ(levelNamed("debug "), std::nullopt);
}

// The user's texts appear by their length unless the log shows them: a character is a Unicode
// character, not a byte.
TEST(LoggedText, IsTheLengthUnlessTheLogShowsTheUsersTexts) {
    // "café ☕ 🎉" is 8 characters but 14 bytes in UTF-8, so counting bytes would fail here. One
    // character is written in the singular.
    const struct {
        std::string text;
        bool shown;
        std::string logged;
    } cases[] = {
        {"buy oat milk", false, "(12 characters)"},
        {"x", false, "(1 character)"},
        {"", false, "(0 characters)"},
        {"café ☕ 🎉", false, "(8 characters)"},
        {"call mom", true, "call mom"},
        {"", true, ""},
    };
    for (const auto& c : cases) {
        test::CapturedLog log;
        // The log itself carries the choice, so the same text can be hidden in one log and shown
        // in another.
        log.showUserText = c.shown;
        EXPECT_EQ(loggedText(log, c.text), c.logged) << c.text;
    }
}

TEST(CapturedLog, FindsALineByItsLevelAndWordsWhateverDecoratesIt) {
    test::CapturedLog log;
    log.error("❌ Could not switch on starting at login: disk full");
    log.warning("⚠️ Warning: Focused element is a password field");
    log.info("✅ Reminder created: (8 characters)");
    log.debug("   Capture: keyCode=7, modifiers=524288");

    // The words may stand at the start of the message once its decoration is gone, or further in,
    // as the next line shows with "disk full".
    EXPECT_TRUE(log.hasError("Could not switch on starting at login"));
    EXPECT_TRUE(log.hasError("disk full"));
    EXPECT_FALSE(log.hasWarning("Could not switch on")) << "the level counts";
    EXPECT_TRUE(log.hasWarning("Warning: Focused element"));
    EXPECT_TRUE(log.hasInfo("Reminder created"));
    EXPECT_TRUE(log.hasDebug("Capture: keyCode=7"));
    EXPECT_FALSE(log.hasError("password"));
    EXPECT_EQ(log.levelOf("password field"), LogLevel::warning);
    EXPECT_EQ(log.levelOf("nothing like it"), std::nullopt);
    // Only leading symbols and blanks are removed. A hyphen or a quotation mark ends the removal
    // and stays, and so does a symbol later in the text.
    EXPECT_EQ(test::CapturedLog::withoutDecoration("⚠️ Warning: x"), "Warning: x");
    EXPECT_EQ(test::CapturedLog::withoutDecoration("   - Reminders: ✅"), "- Reminders: ✅");
    EXPECT_EQ(test::CapturedLog::withoutDecoration("\"quoted\""), "\"quoted\"");
    EXPECT_TRUE(log.contains("✅ Reminder created: (8 characters)")) << "the whole text, whatever its level";
    EXPECT_EQ(log.lines().size(), 4u);
}

} // namespace
} // namespace jotwing
