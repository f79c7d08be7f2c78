/*
 * Checks how text becomes key strokes: the smallest edit between two texts, the table of US keys,
 * the order of the strokes in a run, and the counts reported when a run stops early. A fake event
 * sink records each call and keeps the text a focused field would hold, so a test can compare both
 * the strokes and their effect. Lengths and counts are in characters as a user sees them, not in
 * bytes or code points, because one press of the delete key is taken to remove one such character.
 */
#include "flow/keyboard_simulator.h"
#include "support/fakes/fake_keyboard_events.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::FakeKeyboardEvents;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The edit keeps the longest common prefix, deletes the rest of the old text from its end and
// types the rest of the new one. From "the cat sat" to "the cap sat" the prefix "the ca" has 6 of
// 11 characters, so 5 are deleted and "p sat" is typed. Cutting inside a character would delete
// too much or leave half of it behind, which is what the accent, emoji and line break rows guard
// against.
TEST(KeyboardSimulator, CalculateDiffKeepsTheCommonPrefixInCharacters) {
    struct Case {
        std::string oldText, newText;
        long deleteCount;
        std::string textToType;
    };
    const std::vector<Case> cases = {
        {"hello wor", "hello world", 0, "ld"},
        {"the cat sat", "the cap sat", 5, "p sat"}, // a revision in the middle retypes the agreeing tail
        {"I scream", "ice cream", 8, "ice cream"},  // letter case counts
        {"abc", "", 3, ""},
        {"", "good morning", 0, "good morning"},
        {"same", "same", 0, ""},
        {"", "", 0, ""},
        {"hello world", "hello word", 2, "d"},
        // A precomposed letter and its decomposed form are one and the same character.
        {"Zo\u00eb", "Zoe\u0308!", 0, "!"},
        {"Zoe\u0308", "Zo\u00ebs", 0, "s"},
        // A combining mark belongs to the character before it: changing it replaces the character.
        {"cafe\u0301", "cafe\u0300", 1, "e\u0300"},
        {"cafe", "cafe\u0301", 1, "e\u0301"},
        // Emoji, skin tones, joined families and flags are one character each.
        {"hi 😀", "hi 😀😀", 0, "😀"},
        {"👍🏽 ok", "👍🏾 ok", 4, "👍🏾 ok"},
        {"👨‍👩‍👧 x", "👨‍👩‍👧 y", 1, "y"},
        {"🇩🇪🇫🇷", "🇩🇪🇮🇹", 1, "🇮🇹"},
        // CR LF is one character.
        {"a\r\nb", "a\r\nc", 1, "c"},
        {"a\r", "a\r\n", 1, "\r\n"},
    };
    for (const auto& c : cases) {
        const KeyboardEdit edit = KeyboardSimulator::calculateDiff(c.oldText, c.newText);
        EXPECT_EQ(edit.deleteCount, c.deleteCount) << c.oldText << " -> " << c.newText;
        EXPECT_EQ(edit.textToType, c.textToType) << c.oldText << " -> " << c.newText;
    }
}

// The count fits 47 printing keys with two shift states each, which makes 94, plus space, newline
// and tab.
TEST(KeyboardSimulator, TheTableHas97CharactersOnUsKeys) {
    const auto& map = KeyboardSimulator::keyCodeMap();
    EXPECT_EQ(map.size(), 97u);
    struct Case {
        std::string character;
        std::uint16_t keyCode;
        bool shift;
    };
    const std::vector<Case> cases = {
        {"a", 0, false},  {"z", 6, false},   {"Q", 12, true},  {"0", 29, false}, {"9", 25, false},
        {")", 29, true},  {"@", 19, true},   {" ", 49, false}, {"\n", 36, false}, {"\t", 48, false},
        {".", 47, false}, {"`", 50, false},  {"~", 50, true},  {"\"", 39, true}, {"|", 42, true},
        {"_", 27, true},  {"+", 24, true},   {"\\", 42, false},
    };
    for (const auto& c : cases) {
        const auto it = map.find(c.character);
        // Must stop the test on a missing entry, because the lines below read through the
        // iterator.
        ASSERT_NE(it, map.end()) << c.character;
        EXPECT_EQ(it->second.keyCode, c.keyCode) << c.character;
        EXPECT_EQ(it->second.needsShift, c.shift) << c.character;
    }
    // Characters outside the table are sent as text instead of as a key, so adding one here
    // changes the strokes expected in the next test.
    for (const char* absent : {"\r", "\r\n", "é", "—", "’", "€", "😀", "ü"}) EXPECT_FALSE(map.contains(absent)) << absent;
    // No two characters share a key and a shift state.
    std::set<std::pair<std::uint16_t, bool>> keys;
    // Two characters with the same key and shift state would collapse into one set entry and make
    // the set smaller than the map.
    for (const auto& [c, key] : map) keys.insert({key.keyCode, key.needsShift});
    EXPECT_EQ(keys.size(), map.size());
}

// A character in the table becomes a key press and release, wrapped in Shift (key 56) when it
// needs it; another character becomes a single text event. One pause of 2000 microseconds follows
// each character, however many events it took.
TEST(KeyboardSimulator, KeyStrokeSequences) {
    struct Case {
        std::string text;
        std::vector<std::string> strokes; // between "begin" and "end"
    };
    const std::vector<Case> cases = {
        {"a", {"down 0", "up 0", "pause 2000"}},
        {"A", {"down 56", "down 0", "up 0", "up 56", "pause 2000"}},
        {"!", {"down 56", "down 18", "up 18", "up 56", "pause 2000"}},
        {"\n", {"down 36", "up 36", "pause 2000"}},
        {"\t", {"down 48", "up 48", "pause 2000"}},
        {"\r\n", {"text \r\n", "pause 2000"}},
        {"\r", {"text \r", "pause 2000"}},
        {"é", {"text é", "pause 2000"}},
        {"e\u0301", {"text e\u0301", "pause 2000"}},
        {"😀", {"text 😀", "pause 2000"}},
        {"👨‍👩‍👧", {"text 👨‍👩‍👧", "pause 2000"}},
        {"Hi €5", {"down 56", "down 4", "up 4", "up 56", "pause 2000", "down 34", "up 34", "pause 2000", "down 49",
                   "up 49", "pause 2000", "text €", "pause 2000", "down 23", "up 23", "pause 2000"}},
    };
    for (const auto& c : cases) {
        FakeKeyboardEvents events;
        KeyboardSimulator simulator(events);
        const TypingOutcome outcome = simulator.typeText(c.text);
        std::vector<std::string> expected = {"begin"};
        expected.insert(expected.end(), c.strokes.begin(), c.strokes.end());
        expected.push_back("end");
        EXPECT_EQ(events.calls(), expected) << c.text;
        EXPECT_EQ(outcome.status, KeyEventStatus::posted) << c.text;
        // The outcome counts characters, not events: "Hi €5" reports 5 although it takes 11
        // events.
        EXPECT_EQ(outcome.posted, KeyboardSimulator::characterCount(c.text)) << c.text;
        EXPECT_EQ(outcome.dropped, 0u) << c.text;
        EXPECT_EQ(events.field(), c.text) << c.text;
        EXPECT_THAT(events.expectedTexts(), ElementsAre(c.text)) << c.text; // announced before the run
    }
}

TEST(KeyboardSimulator, DeletesWithTheBackwardDeleteKeyAndNothingForNoCount) {
    FakeKeyboardEvents events;
    KeyboardSimulator simulator(events, 500);
    simulator.typeText("abc");
    // Forgets the strokes that typed "abc" while the field keeps its text, so the two deletions
    // have something to remove.
    events.clearCalls();
    EXPECT_EQ(simulator.deleteCharacters(2), (TypingOutcome{KeyEventStatus::posted, 2, 0}));
    EXPECT_THAT(events.calls(), ElementsAre("begin", "down 51", "up 51", "pause 500", "down 51", "up 51", "pause 500", "end"));
    EXPECT_EQ(events.field(), "a");

    events.clearCalls();
    // A zero or negative count and an empty text return the default outcome before a run begins.
    EXPECT_EQ(simulator.deleteCharacters(0), TypingOutcome{});
    EXPECT_EQ(simulator.deleteCharacters(-3), TypingOutcome{});
    EXPECT_EQ(simulator.typeText(""), TypingOutcome{});
    EXPECT_THAT(events.calls(), IsEmpty()); // no run, no pause
}

TEST(KeyboardSimulator, ARunStopsWhereTheFocusMovedAndDropsTheRest) {
    FakeKeyboardEvents events;
    KeyboardSimulator simulator(events);
    events.failFrom = 2; // the third key stroke finds another window focused
    const TypingOutcome outcome = simulator.typeText("abcdé");
    // Of five characters "a" and "b" were posted; the failed "c" counts as dropped along with "d"
    // and "é", which makes 3. The failed press has neither a release nor a pause after it, but the
    // run is still ended.
    EXPECT_EQ(outcome, (TypingOutcome{KeyEventStatus::focusChanged, 2, 3}));
    EXPECT_EQ(events.field(), "ab");
    EXPECT_THAT(events.calls(), ElementsAre("begin", "down 0", "up 0", "pause 2000", "down 11", "up 11", "pause 2000",
                                            "down 8", "end"));

    // A shifted key that fails still releases Shift.
    FakeKeyboardEvents shifted;
    KeyboardSimulator second(shifted);
    shifted.failFrom = 0;
    EXPECT_EQ(second.typeText("Ab").status, KeyEventStatus::focusChanged);
    // Without the release of key 56 the user's keyboard would act as if Shift were still held. The
    // "b" is not attempted.
    EXPECT_THAT(shifted.calls(), ElementsAre("begin", "down 56", "down 0", "up 56", "end"));

    FakeKeyboardEvents deleting;
    KeyboardSimulator third(deleting);
    deleting.failFrom = 1;
    // The status of the failing event is passed on unchanged, whatever the reason.
    deleting.failure = KeyEventStatus::unavailable;
    EXPECT_EQ(third.deleteCharacters(4), (TypingOutcome{KeyEventStatus::unavailable, 1, 3}));
}

// When begin fails the whole request counts as dropped, 5 characters for "hey 😀", and end is still
// called. The second call begins again by itself, so a failed start is not remembered.
TEST(KeyboardSimulator, ARunThatCannotStartPostsNothing) {
    for (const auto status : {KeyEventStatus::modifiersHeld, KeyEventStatus::unavailable, KeyEventStatus::focusChanged}) {
        FakeKeyboardEvents events;
        events.beginStatus = status;
        KeyboardSimulator simulator(events);
        EXPECT_EQ(simulator.typeText("hey 😀"), (TypingOutcome{status, 0, 5}));
        EXPECT_EQ(simulator.deleteCharacters(2), (TypingOutcome{status, 0, 2}));
        EXPECT_THAT(events.calls(), ElementsAre("begin", "end", "begin", "end"));
    }
}

// The three line break forms all become one newline, so CR LF does not type two. Control
// characters other than tab and line breaks are not typed and are handed back through the second
// argument, so a caller can tell what was lost.
TEST(KeyboardSimulator, TypedCodePointsAndTheRestOfAText) {
    struct Row {
        std::string character;
        std::u32string typed;
        std::u32string leftOut;
    };
    const std::vector<Row> cases = {
        {"a", U"a", U""},           {"\r\n", U"\n", U""}, {"\r", U"\n", U""},      {"\n", U"\n", U""},
        {"\t", U"\t", U""},         {"\x01", U"", U"\x01"}, {"\xc2\x85", U"", U"\x85"}, {"e\xcc\x81", U"e\u0301", U""},
        {"😀", U"\U0001F600", U""},
    };
    for (const auto& c : cases) {
        std::vector<char32_t> left;
        const auto typed = KeyboardSimulator::typedCodePoints(c.character, &left);
        EXPECT_EQ(std::u32string(typed.begin(), typed.end()), c.typed);
        EXPECT_EQ(std::u32string(left.begin(), left.end()), c.leftOut);
    }
    // The index counts characters, so skipping 2 does not land inside the two bytes of "ë". An
    // index at or beyond the end gives an empty string.
    EXPECT_EQ(KeyboardSimulator::charactersFrom("Zoë 5€!", 2), "ë 5€!");
    EXPECT_EQ(KeyboardSimulator::charactersFrom("Zoë", 3), "");
    EXPECT_EQ(KeyboardSimulator::charactersFrom("Zoë", 9), "");
}

TEST(KeyboardSimulator, CountsCharactersAsUsersSeeThem) {
    EXPECT_EQ(KeyboardSimulator::characterCount(""), 0u);
    EXPECT_EQ(KeyboardSimulator::characterCount("Hi Zoë — €5 ✓ 😀!"), 16u);
    // Four characters: an accented letter, a line break, a joined family and a flag.
    EXPECT_EQ(KeyboardSimulator::characterCount("e\u0301\r\n👨‍👩‍👧🇩🇪"), 4u);
}

} // namespace
} // namespace jotwing
