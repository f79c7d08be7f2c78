/*
 * Tests the keyboard that types through a remote desktop session by sending keysyms. A session
 * must be opened before a run can begin; opening it offers a stored permission token, stores its
 * replacement and reads the keyboard layout. Within a run each key or character is turned into
 * keysyms, checked against the layout and sent as a press and a release. The tests drive it mostly
 * through KeyboardSimulator, as typing does, and then read the calls that a fake session recorded.
 * Once the desktop closes the session, typing fails until it is opened again.
 */
#include "backends/wayland/remote_desktop_keyboard.h"
#include "flow/keyboard_simulator.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_keyboard_layout.h"
#include "support/fakes/fake_remote_desktop_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::FakeKeyboardLayout;
using test::FakeRemoteDesktopSession;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Outcome = RemoteDesktopStart::Outcome;

// A token store in memory. With refuses set, write fails and leaves the previous token in place,
// which stands for a store that cannot be written.
class MemoryTokens final : public RestoreTokenStore {
public:
    std::optional<std::string> read() override { return token; }
    bool write(const std::string& t) override {
        if (refuses) return false;
        token = t;
        return true;
    }
    void remove() override { token.reset(); }
    std::optional<std::string> token;
    bool refuses = false;
};

// Builds a keyboard on fakes and a simulator on top of it. The raw pointers are taken before the
// fakes are moved into the keyboard, which then owns them, so they are valid only as long as the
// keyboard exists.
struct Rig {
    Rig() {
        auto s = std::make_unique<FakeRemoteDesktopSession>();
        auto l = std::make_unique<FakeKeyboardLayout>();
        auto k = std::make_unique<MemoryTokens>();
        session = s.get();
        layout = l.get();
        tokens = k.get();
        // Pauses are noted down instead of slept, so the tests take no real time. The callback
        // holds this, so a Rig has to stay where it was built.
        keyboard = std::make_unique<RemoteDesktopKeyboard>(std::move(s), std::move(l), std::move(k), log,
                                                           [this](std::chrono::microseconds d) { pauses.push_back(d.count()); });
        simulator = std::make_unique<KeyboardSimulator>(*keyboard);
    }
    // Leaves out the session's start and close calls, so a test can compare key events alone. An
    // entry holds the keysym in hex and then 1 for a press or 0 for a release.
    std::vector<std::string> keys() const {
        std::vector<std::string> out;
        for (const auto& c : session->calls)
            if (c.rfind("key ", 0) == 0) out.push_back(c);
        return out;
    }
    CapturedLog log;
    FakeRemoteDesktopSession* session = nullptr;
    FakeKeyboardLayout* layout = nullptr;
    MemoryTokens* tokens = nullptr;
    std::vector<long> pauses;
    // Declared after the log and the pauses, and before the simulator that refers to it: members
    // are destroyed in reverse order, so nothing outlives what it uses.
    std::unique_ptr<RemoteDesktopKeyboard> keyboard;
    std::unique_ptr<KeyboardSimulator> simulator;
};

// The shift state is folded into the keysym, so key 0 gives a or A. A key without a mapping gives
// no value rather than a wrong keysym.
TEST(RemoteDesktopKeyboard, VirtualKeysAsKeysyms) {
    struct Row {
        std::uint16_t key;
        bool shift;
        std::optional<std::uint32_t> keysym;
    };
    const std::vector<Row> cases = {
        {51, false, XKB_KEY_BackSpace}, {36, false, XKB_KEY_Return}, {48, false, XKB_KEY_Tab}, {49, false, XKB_KEY_space},
        {0, false, XKB_KEY_a},          {0, true, XKB_KEY_A},        {29, false, XKB_KEY_0},  {18, true, XKB_KEY_exclam},
        {47, true, XKB_KEY_greater},    {50, true, XKB_KEY_asciitilde}, {39, true, XKB_KEY_quotedbl}, {53, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + (c.shift ? " shifted" : ""));
        EXPECT_EQ(RemoteDesktopKeyboard::keysymForVirtualKey(c.key, c.shift), c.keysym);
    }
}

// A character without a keysym of its own uses 0x01000000 plus its code point, so U+1F600 becomes
// 0x0101F600. A character made of several code points gives several keysyms in order, a line break
// of either form gives one Return, and a control character gives none.
TEST(RemoteDesktopKeyboard, CharactersAsKeysyms) {
    struct Row {
        std::string character;
        std::vector<std::uint32_t> keysyms;
    };
    const std::vector<Row> cases = {
        {"a", {XKB_KEY_a}},
        {"ë", {XKB_KEY_ediaeresis}},
        {"€", {XKB_KEY_EuroSign}},
        {"—", {XKB_KEY_emdash}},
        {"😀", {0x0101F600}},
        {"e\xcc\x81", {XKB_KEY_e, 0x01000301}}, // e and a combining acute accent
        {"\r\n", {XKB_KEY_Return}},
        {"\r", {XKB_KEY_Return}},
        {"\t", {XKB_KEY_Tab}},
        {"\x01", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(RemoteDesktopKeyboard::keysymsForCharacter(c.character), c.keysyms);
    }
}

// A token is good for one start. A new one replaces it, and a start that brings none, is refused
// or fails removes it, so a spent token is not offered again. Where the desktop does not restore
// grants the stored token is neither offered nor touched.
TEST(RemoteDesktopKeyboard, TokensAcrossStarts) {
    struct Row {
        const char* name;
        bool restores;
        std::optional<std::string> stored;
        RemoteDesktopStart answer;
        bool writeFails;
        // Refused, failed and timed out starts all reach the caller as refused.
        KeyEventStatus status;
        std::string offered; // the token the start offered
        std::optional<std::string> storedAfter;
    };
    const RemoteDesktopStart granted{Outcome::started, "new", ""};
    const RemoteDesktopStart grantedNoToken{Outcome::started, std::nullopt, ""};
    const std::vector<Row> cases = {
        {"first start stores", true, std::nullopt, granted, false, KeyEventStatus::posted, "none", "new"},
        {"the next replaces", true, "old", granted, false, KeyEventStatus::posted, "old", "new"},
        {"spent without a new one", true, "old", grantedNoToken, false, KeyEventStatus::posted, "old", std::nullopt},
        {"refused with a token drops it", true, "old", {Outcome::refused, std::nullopt, "cancelled"}, false,
         KeyEventStatus::refused, "old", std::nullopt},
        {"failed with a token drops it", true, "old", {Outcome::failed, std::nullopt, "no keyboard"}, false,
         KeyEventStatus::refused, "old", std::nullopt},
        {"timed out", true, std::nullopt, {Outcome::timedOut, std::nullopt, ""}, false, KeyEventStatus::refused, "none",
         std::nullopt},
        {"a desktop without grants is offered none", false, "old", grantedNoToken, false, KeyEventStatus::posted, "none",
         "old"},
        {"a token that cannot be stored", true, "old", granted, true, KeyEventStatus::posted, "old", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        t.session->restores = c.restores;
        t.session->answers = {c.answer};
        t.tokens->token = c.stored;
        t.tokens->refuses = c.writeFails;
        EXPECT_EQ(t.keyboard->openSession(), c.status);
        EXPECT_EQ(t.session->calls.front(), "start " + c.offered);
        EXPECT_EQ(t.tokens->token, c.storedAfter);
        // A start that does not succeed closes the session itself, so the caller has nothing to
        // clean up.
        if (c.status != KeyEventStatus::posted) {
            EXPECT_THAT(t.session->calls, ElementsAre("start " + c.offered, "close"));
            EXPECT_EQ(t.keyboard->beginRun(), KeyEventStatus::sessionClosed); // nothing typed until a new start
        }
        // Failing to store the token does not fail the start: typing works in this session, and
        // the loss is only logged as an error.
        if (c.writeFails) {
            EXPECT_EQ(t.log.levelOf("Could not save the typing permission"), LogLevel::error);
        }
        for (const auto& line : t.log.lines()) EXPECT_EQ(line.find("new"), std::string::npos) << line; // never logged
    }
}

// Shows the whole path from text to session. "H" is found as a shifted key and sent as the single
// keysym 48, "é" goes as text and becomes e9, and the newline becomes ff0d. Four characters and
// two deletions give six pauses.
TEST(RemoteDesktopKeyboard, TypesTheKeysymsOfTheLayoutInOrder) {
    Rig t;
    ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
    const auto typed = t.simulator->typeText("Hé!\n");
    EXPECT_EQ(typed.status, KeyEventStatus::posted);
    EXPECT_EQ(typed.posted, 4u);
    EXPECT_EQ(t.simulator->deleteCharacters(2).status, KeyEventStatus::posted);
    // Shift is the desktop's business: the shifted keysym goes alone.
    EXPECT_THAT(t.keys(), ElementsAre("key 48 1", "key 48 0", "key e9 1", "key e9 0", "key 21 1", "key 21 0", "key ff0d 1",
                                      "key ff0d 0", "key ff08 1", "key ff08 0", "key ff08 1", "key ff08 0"));
    EXPECT_THAT(t.pauses, ElementsAre(2000, 2000, 2000, 2000, 2000, 2000));
    // The layout is read again at the beginning of each run, so a layout switched between runs is
    // taken into account.
    EXPECT_EQ(t.layout->refreshes, 3); // the start, and each run
}

// A character is checked in full before its first key event. In the decomposed row "e" is
// available but the accent is not, so nothing is sent; otherwise a bare "e" would be left in the
// text.
TEST(RemoteDesktopKeyboard, WhatTheLayoutLacksIsNotSentAndStopsTheRun) {
    struct Row {
        std::string text;
        std::set<std::uint32_t> missing;
        KeyEventStatus status;
        std::size_t posted;
        std::vector<std::string> keys;
    };
    const std::vector<Row> cases = {
        {"aë", {XKB_KEY_ediaeresis}, KeyEventStatus::notInLayout, 1, {"key 61 1", "key 61 0"}},
        {"a!", {XKB_KEY_exclam}, KeyEventStatus::notInLayout, 1, {"key 61 1", "key 61 0"}}, // a key of the US table
        // Nothing of a character is sent when a part of it is missing; é itself is one keysym.
        {"e\xcc\x81", {0x01000301}, KeyEventStatus::notInLayout, 0, {}},
        {"é", {0x01000301}, KeyEventStatus::posted, 1, {"key e9 1", "key e9 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Rig t;
        t.layout->missing = c.missing;
        ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
        const auto outcome = t.simulator->typeText(c.text);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.posted, c.posted);
        EXPECT_EQ(t.keys(), c.keys);
    }
}

// With two key events allowed, the press and release of "a" go through and the press of "b" fails,
// so one character counts as posted. The closed state lasts beyond that run.
TEST(RemoteDesktopKeyboard, ASessionTheDesktopClosesStopsTyping) {
    struct Row {
        const char* name;
        std::optional<int> failAfter;
        bool closedBeforeRun;
        std::size_t posted;
    };
    const std::vector<Row> cases = {
        {"closed between runs", std::nullopt, true, 0},
        {"closed at the third key event", 2, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig t;
        ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
        t.session->failAfter = c.failAfter;
        t.session->isClosed = c.closedBeforeRun;
        const auto outcome = t.simulator->typeText("abc");
        EXPECT_EQ(outcome.status, KeyEventStatus::sessionClosed);
        EXPECT_EQ(outcome.posted, c.posted);
        EXPECT_EQ(t.simulator->typeText("d").status, KeyEventStatus::sessionClosed); // until a new start
        // Lifts the scripted failure so that the new start and the typing after it can succeed.
        t.session->failAfter.reset();
        EXPECT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
        EXPECT_EQ(t.simulator->typeText("d").status, KeyEventStatus::posted);
    }
}

// Opening a session with an unknown layout taps Shift, keysym ffe1, which types nothing, and then
// waits once for the layout. If it is still unknown the session opens all the same, with a
// warning.
TEST(RemoteDesktopKeyboard, AnUnknownLayoutIsAwaitedAfterAShiftTap) {
    struct Row {
        bool knownAfterWait;
        bool warned;
    };
    for (const auto& c : std::vector<Row>{{true, false}, {false, true}}) {
        Rig t;
        t.layout->isKnown = false;
        t.layout->knownAfterWait = c.knownAfterWait;
        ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
        EXPECT_THAT(t.keys(), ElementsAre("key ffe1 1", "key ffe1 0"));
        EXPECT_EQ(t.layout->waits, 1);
        // A level is found only if a line with this text was logged, so its presence stands for
        // the warning.
        EXPECT_EQ(t.log.levelOf("keys are sent unchecked").has_value(), c.warned);
    }
}

TEST(RemoteDesktopKeyboard, KeysStillDownAtTheEndOfARunAreReleased) {
    Rig t;
    ASSERT_EQ(t.keyboard->openSession(), KeyEventStatus::posted);
    ASSERT_EQ(t.keyboard->beginRun(), KeyEventStatus::posted);
    // The press is left without its release on purpose. Ending the run must supply it, or the
    // desktop would see the key as held down.
    EXPECT_EQ(t.keyboard->postKey(0, true), KeyEventStatus::posted);
    t.keyboard->endRun();
    EXPECT_THAT(t.keys(), ElementsAre("key 61 1", "key 61 0"));
    EXPECT_EQ(t.keyboard->lockTarget(), KeyEventStatus::posted); // the desktop names no window to lock on
}

TEST(RemoteDesktopKeyboard, UnavailableWhereTheDesktopOffersNoKeyboard) {
    auto s = std::make_unique<FakeRemoteDesktopSession>();
    // Has to be set before the session is moved into the keyboard.
    s->isOffered = false;
    CapturedLog log;
    RemoteDesktopKeyboard keyboard(std::move(s), std::make_unique<FakeKeyboardLayout>(), std::make_unique<MemoryTokens>(), log);
    EXPECT_FALSE(keyboard.available());
    EXPECT_EQ(keyboard.openSession(), KeyEventStatus::unavailable);
    // Reports unavailable rather than a closed session, so a caller can tell that opening it again
    // will not help.
    EXPECT_EQ(keyboard.beginRun(), KeyEventStatus::unavailable);
}

} // namespace
} // namespace jotwing
