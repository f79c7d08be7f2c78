/*
 * Checks how the default-action setting steers the type a captured text gets: in the mapping from
 * stored strings, in the parser alone, and through the capture engine. The table parses at a fixed
 * virtual time and compares type, title, body, due date and screenshot flag. The last test changes
 * the preference between captures on one engine, advances virtual time after each transcript so
 * that the parse happens, and follows two of the results into the reminder and note stores.
 */
#include "capture/parser_engine.h"
#include "support/fixtures/capture_fixture.h"

#include <gtest/gtest.h>

namespace jotwing::test {
namespace {

TEST(DefaultAction, StoredValues) {
    EXPECT_EQ(defaultActionFrom("auto"), DefaultAction::autoDetect);
    EXPECT_EQ(defaultActionFrom("note"), DefaultAction::note);
    EXPECT_EQ(defaultActionFrom("reminder"), DefaultAction::reminder);
    // Matching is case-sensitive. This spelling and the empty string both fall back to automatic
    // detection instead of failing.
    EXPECT_EQ(defaultActionFrom("Reminder"), DefaultAction::autoDetect);
    EXPECT_EQ(defaultActionFrom(""), DefaultAction::autoDetect);
}

struct ForcedCase {
    // Becomes part of the generated test name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    DefaultAction mode;
    const char* text;
    ActionType type;
    // A reminder's title can lose date words that its body keeps: "water the plants in 2 hours"
    // gets the title "water the plants". In the forced-note rows title and body are the same.
    const char* title;
    const char* body;
    // Tells whether a due date is present, not which one, so a row does not pin the moment itself.
    bool hasDue;
    bool screenshot = false;
};

const ForcedCase kForced[] = {
    {"auto_note", DefaultAction::autoDetect, "buy oat milk", ActionType::note, "buy oat milk", "buy oat milk", false},
    {"auto_reminder", DefaultAction::autoDetect, "remind me to call mom tomorrow at 5 pm", ActionType::reminder,
     "call mom at 5 pm", "call mom tomorrow at 5 pm", true},
    // Always Note: the command phrase still goes, the date stays in the text and is not a due date.
    {"note_from_reminder_text", DefaultAction::note, "remind me to call mom tomorrow at 5 pm", ActionType::note,
     "call mom tomorrow at 5 pm", "call mom tomorrow at 5 pm", false},
    {"note_from_note_text", DefaultAction::note, "buy oat milk", ActionType::note, "buy oat milk", "buy oat milk", false},
    {"note_keeps_screenshot", DefaultAction::note, "take a screenshot tomorrow", ActionType::note,
     "take a screenshot tomorrow", "take a screenshot tomorrow", false, true},
    // Always Reminder: with the date it names, or without any.
    {"reminder_without_date", DefaultAction::reminder, "buy oat milk", ActionType::reminder, "buy oat milk",
     "buy oat milk", false},
    {"reminder_with_command_no_date", DefaultAction::reminder, "note: pick up the parcel", ActionType::reminder,
     "pick up the parcel", "pick up the parcel", false},
    {"reminder_with_relative_date", DefaultAction::reminder, "water the plants in 2 hours", ActionType::reminder,
     "water the plants", "water the plants in 2 hours", true},
};

class ForcedType : public ::testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedType, DecidesTheTypeAndKeepsTheTitleRules) {
    const auto& c = GetParam();
    // A fixed moment makes "tomorrow" and "in 2 hours" mean the same on every run.
    VirtualTime time(localTime(fixedCalendar(), 2026, 3, 4, 10, 30));
    const CalendarContext calendar = fixedCalendar();
    ParserEngine parser(time, calendar);
    const ParsedAction action = parser.parse(c.text, c.mode);
    EXPECT_EQ(action.type, c.type);
    EXPECT_EQ(action.title, c.title);
    EXPECT_EQ(action.body, c.body);
    EXPECT_EQ(action.datetime.has_value(), c.hasDue);
    EXPECT_EQ(action.needsScreenshot, c.screenshot);
    if (c.mode == DefaultAction::autoDetect) {
        // Leaving the mode out has to equal automatic detection in the whole result, not just in
        // the fields checked above.
        EXPECT_EQ(action, parser.parse(c.text));
    }
    if (c.mode == DefaultAction::reminder) {
        // Forcing the type must not change how dates are read. The due date equals the one found
        // without forcing, and both are absent for a text such as "buy oat milk".
        EXPECT_EQ(action.datetime, parser.parse(c.text).datetime);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ForcedType, ::testing::ValuesIn(kForced),
                         [](const ::testing::TestParamInfo<ForcedCase>& p) { return std::string(p.param.name); });

TEST(DefaultAction, TheCaptureEngineFollowsTheSettingAtEveryParse) {
    CaptureFixture fx;
    fx.f.preferences.setString("saveNotesTo", "local");
    fx.f.preferences.setBool("appendToDailyLog", false);
    CaptureEngine& engine = *fx.engine;

    fx.f.preferences.setString("defaultAction", "reminder");
    engine.transcript = "buy oat milk";
    // No parse is asked for explicitly: setting the transcript is enough, and the result is there
    // once virtual time has moved on by 0.3 s.
    fx.f.time.advance(0.3);
    ASSERT_TRUE(engine.parsedAction.get());
    EXPECT_EQ(engine.parsedAction.get()->type, ActionType::reminder);
    engine.saveAction();
    ASSERT_EQ(fx.reminders->reminders.size(), 1u);
    EXPECT_EQ(fx.reminders->reminders[0].title, "buy oat milk");
    EXPECT_EQ(fx.reminders->reminders[0].dueDateComponents, std::nullopt);

    engine.reset();
    // The engine is the one built before this change, so the new value takes effect only if it is
    // read at the parse and not kept from construction.
    fx.f.preferences.setString("defaultAction", "note");
    engine.transcript = "remind me to call mom tomorrow";
    fx.f.time.advance(0.3);
    ASSERT_TRUE(engine.parsedAction.get());
    EXPECT_EQ(engine.parsedAction.get()->type, ActionType::note);
    engine.saveAction();
    const auto notes = engine.notesEngine().fetchAllNotes();
    ASSERT_EQ(notes.notes.size(), 1u);
    EXPECT_EQ(notes.notes[0].text, "call mom tomorrow");
    // Still the one reminder from the first capture: the forced note did not create a second one,
    // although its text asks for a reminder.
    EXPECT_EQ(fx.reminders->reminders.size(), 1u);

    // Back to automatic, the text decides again.
    fx.f.preferences.setString("defaultAction", "auto");
    engine.transcript = "remind me to call mom tomorrow at 5 pm";
    fx.f.time.advance(0.3);
    EXPECT_EQ(engine.parsedAction.get()->type, ActionType::reminder);
}

} // namespace
} // namespace jotwing::test
