// The hot keys of a session whose desktop owns the global shortcuts: the first way of
// registering them that works is chosen, failures of every kind move on to the next, presses
// come back as hot-key presses with their activation tokens. Virtual time.
#include "input/desktop_shortcut_service.h"

#include "capture/preference_keys.h"
#include "input/hotkey_monitor.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_shortcut_mechanism.h"
#include "support/fakes/virtual_time.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::FakeShortcutMechanism;
using test::VirtualTime;

// The handler reports hot keys by these numbers; the tests below expect 1 for capture and 2 for
// flow.
constexpr HotKeyID kCapture{HotkeyMonitor::captureHotkeyNumber};
constexpr HotKeyID kFlow{HotkeyMonitor::flowHotkeyNumber};

// The fakes are moved into the service, while the fixture keeps raw pointers to them, in the same
// order, to give answers and presses from outside. Those pointers are good only as long as the
// service keeps the fakes, so a test that builds a second service has to clear them.
class DesktopShortcutServiceTest : public ::testing::Test {
protected:
    // Mechanisms named "first", "second", "third"; `applies` says which are there.
    void make(std::vector<bool> applies = {true, true, true}) {
        std::vector<std::unique_ptr<DesktopShortcutMechanism>> list;
        // Indexed by position in applies, which therefore may hold at most three entries.
        const char* names[] = {"first", "second", "third"};
        for (std::size_t i = 0; i < applies.size(); ++i) {
            auto m = std::make_unique<FakeShortcutMechanism>(names[i], applies[i]);
            // Taken before the move below, which leaves m empty.
            mechanisms.push_back(m.get());
            list.push_back(std::move(m));
        }
        service = std::make_unique<DesktopShortcutService>(std::move(list), time, log);
        service->installHandler([this](HotKeyID id) { presses.push_back(id.number); });
    }
    // Both registrations succeed before any mechanism has answered. The bind goes out when the
    // queued work runs in runUntilIdle, which is why the two shortcuts travel in one request. A
    // failed ASSERT in here ends this helper but not the test that called it.
    void registerBoth() {
        const auto capture = service->registerHotKey(7, HotKeyModifiers::alt, kCapture);
        ASSERT_EQ(capture.error, HotKeyError::none);
        captureRef = *capture.ref;
        ASSERT_EQ(service->registerHotKey(3, HotKeyModifiers::alt, kFlow).error, HotKeyError::none);
        time.runUntilIdle();
    }

    // The clock and the log are declared before the service because members are destroyed in
    // reverse order, so both outlive it.
    VirtualTime time;
    CapturedLog log;
    std::vector<FakeShortcutMechanism*> mechanisms;
    std::unique_ptr<DesktopShortcutService> service;
    std::vector<std::uint32_t> presses;
    HotKeyRef captureRef = 0;
};

TEST_F(DesktopShortcutServiceTest, BindsBothShortcutsAtOnceOnTheFirstThatWorks) {
    make();
    EXPECT_EQ(service->mechanism(), "global shortcuts (being set up)");
    registerBoth();
    ASSERT_EQ(mechanisms[0]->binds.size(), 1u);
    const auto& asked = mechanisms[0]->binds[0];
    ASSERT_EQ(asked.size(), 2u);
    // The modifier given as HotKeyModifiers::alt reaches the mechanism as StoredModifier::alt, and
    // the hot-key number has become a textual id, which is what presses are reported with.
    EXPECT_EQ(asked[0], (DesktopShortcut{"capture", "Open the capture window", 7, StoredModifier::alt}));
    EXPECT_EQ(asked[1], (DesktopShortcut{"flow-mode", "Switch Flow Mode", 3, StoredModifier::alt}));
    mechanisms[0]->answerAssigningAll("Alt+X");
    EXPECT_EQ(service->mechanism(), "first");
    EXPECT_TRUE(log.has(LogLevel::info, "Global shortcuts: first"));
    EXPECT_EQ(service->assignedTrigger(kCapture), "Alt+X");
    EXPECT_TRUE(mechanisms[1]->binds.empty());

    // The token belongs to the latest press. The flow press that follows carries none, so token-1
    // is dropped and cannot be handed out for the wrong press.
    mechanisms[0]->press("capture", "token-1");
    mechanisms[0]->press("flow-mode");
    EXPECT_EQ(presses, (std::vector<std::uint32_t>{1, 2}));
    EXPECT_EQ(service->takeActivationToken(), std::nullopt) << "the flow press carried none";
    mechanisms[0]->press("capture", "token-2");
    EXPECT_EQ(service->takeActivationToken(), "token-2");
    EXPECT_EQ(service->takeActivationToken(), std::nullopt) << "taken once";
}

// Every way a mechanism can fail moves on to the next; a late answer changes nothing.
TEST_F(DesktopShortcutServiceTest, EveryFailureMovesOnToTheNext) {
    struct Case {
        const char* name;
        // Drives the first mechanism into one kind of failure, either by an answer or by letting
        // virtual time pass. An answer that reports success but lists no shortcuts counts as a
        // failure too.
        std::function<void(FakeShortcutMechanism&, VirtualTime&)> fail;
        const char* logged;
    } cases[] = {
        {"error", [](FakeShortcutMechanism& m, VirtualTime&) { m.answer({false, "org.freedesktop.DBus.Error.Failed", {}}); },
         "first did not register the global shortcuts: org.freedesktop.DBus.Error.Failed"},
        {"denial", [](FakeShortcutMechanism& m, VirtualTime&) { m.answer({false, "the user cancelled", {}}); },
         "the user cancelled"},
        {"empty answer", [](FakeShortcutMechanism& m, VirtualTime&) { m.answer({true, {}, {}}); },
         "it answered with no shortcuts"},
        {"no answer", [](FakeShortcutMechanism&, VirtualTime& t) { t.advance(5.0); }, "no answer within 5 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // make() appends to this list, so without clearing it index 0 would still mean the
        // previous row's fake, which goes away with the service reset below. Presses and log
        // entries are cleared so that each row sees its own.
        mechanisms.clear();
        presses.clear();
        service.reset();
        log.clear();
        make();
        registerBoth();
        c.fail(*mechanisms[0], time);
        EXPECT_TRUE(log.hasWarning(c.logged)) << ::testing::PrintToString(log.entries());
        // The second mechanism gets the full list, without either shortcut being registered anew.
        ASSERT_EQ(mechanisms[1]->binds.size(), 1u);
        EXPECT_EQ(mechanisms[1]->binds[0].size(), 2u);
        mechanisms[1]->answerAssigningAll();
        EXPECT_EQ(service->mechanism(), "second");
        // The first one answering late, or firing, changes nothing.
        mechanisms[0]->answerAssigningAll();
        mechanisms[0]->press("capture");
        EXPECT_EQ(service->mechanism(), "second");
        EXPECT_TRUE(presses.empty());
        // The same press through the mechanism in use does arrive, which shows that the empty list
        // above comes from ignoring the first one and not from a missing handler.
        mechanisms[1]->press("capture");
        EXPECT_EQ(presses, (std::vector<std::uint32_t>{1}));
        // An answer in time is no time-out.
        time.advance(10.0);
        EXPECT_EQ(service->mechanism(), "second");
    }
}

TEST_F(DesktopShortcutServiceTest, SkipsWhatIsNotThereAndSaysWhenNothingWorks) {
    // Two mechanisms, the first of which does not apply. It is passed over without a bind, so the
    // refusal by the second leaves nothing to move on to.
    make({false, true});
    registerBoth();
    EXPECT_TRUE(mechanisms[0]->binds.empty());
    ASSERT_EQ(mechanisms[1]->binds.size(), 1u);
    mechanisms[1]->answer({false, "refused", {}});
    EXPECT_EQ(service->mechanism(), "no global shortcuts");
    EXPECT_TRUE(log.hasError("No way of registering global shortcuts works"));
    // Later registrations ask nobody again.
    service->registerHotKey(8, HotKeyModifiers::alt, HotKeyID{3});
    time.runUntilIdle();
    EXPECT_EQ(mechanisms[1]->binds.size(), 1u);
}

TEST_F(DesktopShortcutServiceTest, ChangesAreBoundAgainAfterTheBindUnderWay) {
    make();
    registerBoth();
    // The monitor re-registers while the first bind is still out: one more bind after it.
    service->unregisterHotKey(captureRef);
    // Accepted while the first bind is unanswered, but the change waits: the count stays at 1 even
    // after the queue has run, and becomes 2 once the answer is in.
    ASSERT_EQ(service->registerHotKey(8, HotKeyModifiers::control, kCapture).error, HotKeyError::none);
    time.runUntilIdle();
    EXPECT_EQ(mechanisms[0]->binds.size(), 1u);
    mechanisms[0]->answerAssigningAll();
    time.runUntilIdle();
    ASSERT_EQ(mechanisms[0]->binds.size(), 2u);
    const auto& second = mechanisms[0]->binds[1];
    ASSERT_EQ(second.size(), 2u);
    // Capture was first in the original bind and is second now, because registering it again put
    // it behind flow-mode.
    EXPECT_EQ(second[1].id, "capture");
    EXPECT_EQ(second[1].keyCode, 8);
    EXPECT_EQ(second[1].modifierFlags, StoredModifier::control);
    // A failed update keeps the mechanism.
    mechanisms[0]->answer({false, "busy", {}});
    // Moving on to the next mechanism is for one that has not worked yet. After a successful bind
    // a failure is logged as a warning and the mechanism stays in use.
    EXPECT_EQ(service->mechanism(), "first");
    EXPECT_TRUE(log.hasWarning("first did not update the shortcuts: busy"));
}

TEST_F(DesktopShortcutServiceTest, ARefusedCombinationIsTakenAtTheNextRegistration) {
    make();
    registerBoth();
    // Starts from an answer that accepts everything and changes one entry, so that capture alone
    // is refused. Index 0 is capture because registerBoth registers it first.
    auto binding = FakeShortcutMechanism::assigningAll(mechanisms[0]->binds[0]);
    binding.assigned[0].error = HotKeyError::taken;
    mechanisms[0]->answer(binding);
    EXPECT_TRUE(log.hasWarning("refused Alt+X (capture): another shortcut holds it"));
    EXPECT_EQ(service->assignedTrigger(kCapture), std::nullopt);
    service->unregisterHotKey(captureRef);
    // The refusal came after the first registration had already returned without error, so it can
    // only be reported now, when the same combination is tried again. Adding Shift makes a
    // different combination, which is accepted.
    EXPECT_EQ(service->registerHotKey(7, HotKeyModifiers::alt, kCapture).error, HotKeyError::taken);
    EXPECT_EQ(service->registerHotKey(7, HotKeyModifiers::alt | HotKeyModifiers::shift, kCapture).error, HotKeyError::none);
}

TEST_F(DesktopShortcutServiceTest, RefusesWhatNoDesktopCanBind) {
    make();
    // Refused by registerHotKey itself, without waiting for a mechanism's answer.
    EXPECT_EQ(service->registerHotKey(58, HotKeyModifiers::alt, kCapture).error, HotKeyError::noSuchKey) << "Alt alone";
    EXPECT_EQ(service->registerHotKey(7, HotKeyModifiers::alt, kCapture).error, HotKeyError::none);
    // The clash is found among the service's own registrations and across ids, as no mechanism has
    // answered yet.
    EXPECT_EQ(service->registerHotKey(7, HotKeyModifiers::alt, kFlow).error, HotKeyError::taken) << "the same twice";
}

TEST_F(DesktopShortcutServiceTest, OpensTheDesktopsDialogWhereItHasOne) {
    make();
    EXPECT_FALSE(service->canConfigure());
    registerBoth();
    // Set while the bind is still out, so the next check fails for want of an answer and not for
    // want of a dialog. Both are needed.
    mechanisms[0]->configurable = true;
    EXPECT_FALSE(service->canConfigure()) << "not before it answered";
    mechanisms[0]->answerAssigningAll();
    EXPECT_TRUE(service->canConfigure());
    service->configure();
    EXPECT_EQ(mechanisms[0]->configured, 1);
}

} // namespace
} // namespace jotwing
