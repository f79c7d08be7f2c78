/*
 * Runs the AT-SPI accessibility backend against real Qt and GTK programs on a test desktop,
 * against session buses in several conditions, and against a plain table of roles. In the desktop
 * tests a program is launched, its window takes the focus, and the backend is polled until its
 * asynchronous view of the focus catches up. A separate AT-SPI probe acts on the widgets, so that
 * the backend is not its own witness. Where the flow code depends on an answer, the same api
 * object is also handed to the accessibility helper. The role table needs neither a bus nor a
 * desktop.
 */
#include "backends/desktop/atspi_accessibility_api.h"
#include "flow/accessibility_helper.h"
#include "support/fakes/captured_log.h"
#include "support/fixtures/qt_event_loop.h"
#include "support/fixtures/temp_dir.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "support/harness/private_dbus_session.h"
#include "support/harness/sanitizers.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <csignal>
#include <future>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace jotwing {
namespace {

using namespace std::chrono_literals;
using test::AccessibleDesktop;
using test::AtspiProbe;
using test::CapturedLog;
using test::PrivateDbusSession;
using test::ProcessGroup;
using test::TempDir;

// Skip reason for the tests that build a backend. The role table at the end runs under
// ThreadSanitizer too, since it calls only a static function.
const char* const glibUnderThreadSanitizer =
    "Debian's GLib is not built with ThreadSanitizer, which then reports GDBus's own threads";

// What the backend says about the focused element, once the thread saw `role` there.
struct Focused {
    // A field stays empty when the backend gave no value. The error code is dropped here, so a
    // test that cares about the exact error calls copyAttributeValue itself.
    std::optional<std::string> role, subrole, title;
    std::optional<AXRange> range;
    // Asked for only when there is a range, so an empty range implies empty bounds.
    std::optional<AXRect> bounds;
    std::optional<AXPoint> position;
};

// Looks up the focused element once and reads every attribute from that same element, so a focus
// change halfway through cannot mix two widgets in one result.
Focused focused(AtspiAccessibilityAPI& api) {
    Focused out;
    const auto f = api.copyAttributeValue(api.createSystemWide(), AXAttribute::focusedUIElement);
    // With no focused element everything stays empty, which the callers' predicates treat as "not
    // yet" and keep waiting.
    if (f.error != AXError::success || !f.value) return out;
    const auto element = std::get<AXUIElementRef>(*f.value);
    const auto string = [&](std::string_view a) -> std::optional<std::string> {
        const auto r = api.copyAttributeValue(element, a);
        return r.value ? axValueGetString(*r.value) : std::nullopt;
    };
    out.role = string(AXAttribute::role);
    out.subrole = string(AXAttribute::subrole);
    out.title = string(AXAttribute::title);
    const auto range = api.copyAttributeValue(element, AXAttribute::selectedTextRange);
    if (range.value) {
        out.range = axValueGetRange(*range.value);
        // The range goes back exactly as it was received, so the box belongs to the range stored
        // above even if the caret has moved since.
        const auto bounds = api.copyParameterizedAttributeValue(element, AXAttribute::boundsForRange, *range.value);
        if (bounds.value) out.bounds = axValueGetRect(*bounds.value);
    }
    const auto position = api.copyAttributeValue(element, AXAttribute::position);
    if (position.value) out.position = axValueGetPoint(*position.value);
    return out;
}

// Waits (at most 20 s) until the backend reports a focused element for which `done` holds.
Focused waitForFocus(AtspiAccessibilityAPI& api, const std::function<bool(const Focused&)>& done) {
    // Running out of time is not reported: the last reading is returned as it is, so callers must
    // still check the fields they need.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    Focused f;
    while (std::chrono::steady_clock::now() < deadline) {
        // The backend gets time to settle before each reading, because focus and text changes
        // reach it asynchronously.
        api.settle(5s);
        f = focused(api);
        if (done(f)) return f;
    }
    return f;
}

// The backend under test is a local of each test, so it is destroyed before the log it writes to
// and before the desktop it talks to.
class AtspiAccessibilityAPITest : public ::testing::Test {
protected:
    // A skip or a failed assertion in here keeps the test body from running, so the tests can use
    // desktop_ without a null check.
    void SetUp() override {
        if (test::underThreadSanitizer) GTEST_SKIP() << glibUnderThreadSanitizer;
        if (!AccessibleDesktop::available()) GTEST_SKIP() << "the desktop test programs are not installed";
        desktop_ = std::make_unique<AccessibleDesktop>();
        ASSERT_EQ(desktop_->failure(), "");
    }
    // A pointer rather than a plain member, so that a skipped test does not start a desktop.
    std::unique_ptr<AccessibleDesktop> desktop_;
    CapturedLog log;
};

TEST_F(AtspiAccessibilityAPITest, QtWidgetsGetTheirRolesAndTheCaretItsBox) {
    auto app = desktop_->launch({AccessibleDesktop::textTargetProgram()});
    AtspiProbe probe;
    ASSERT_TRUE(probe.ok());
    // Names are searched within the launched program only, and the search waits because its
    // widgets may appear on the bus after the process has started.
    const auto byName = [&](const std::string& name) {
        return probe.waitFor(app->pid(), [&](const AtspiProbe::Node& n) { return n.name == name; });
    };
    const auto entry = byName("entry");
    ASSERT_TRUE(entry);
    const auto window = desktop_->waitForWindow("Jotwing Text Target");
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop_->focusWindow(*window));

    AtspiAccessibilityAPI api(log);
    EXPECT_TRUE(api.isProcessTrusted(false));
    EXPECT_TRUE(accessibilityProbeWorks(api));

    // The line edit, empty: the caret's box is the field's own.
    auto f = waitForFocus(api, [](const Focused& x) { return x.title == "entry"; });
    EXPECT_EQ(f.role, "AXTextField");
    EXPECT_FALSE(f.subrole);
    EXPECT_EQ(f.range, (AXRange{0, 0}));
    ASSERT_TRUE(f.bounds && f.position);
    EXPECT_EQ(f.bounds->x, f.position->x);
    // A caret box has width 0 once there is text, as checked below; a width over 50 shows that the
    // whole field was given instead.
    EXPECT_GT(f.bounds->width, 50);

    // With text and the caret at its end: the right edge of the last character.
    ASSERT_TRUE(probe.setText(*entry, "hello"));
    // "hello" has five characters, so a caret after the last one is location 5, length 0. The wait
    // is on the range because the title is "entry" before and after the change and would let the
    // old, empty state through.
    f = waitForFocus(api, [](const Focused& x) { return x.range == AXRange{5, 0}; });
    ASSERT_TRUE(f.bounds && f.position);
    EXPECT_EQ(f.bounds->width, 0);
    // More than 5 to the right of the field's left edge: the caret sits after the text and not at
    // the field's origin.
    EXPECT_GT(f.bounds->x, f.position->x + 5);
    EXPECT_GT(f.bounds->height, 0);

    struct Row {
        std::string name, role;
        std::optional<std::string> subrole;
    };
    // A password field has the same role as a plain one and differs only in its subrole. The empty
    // braces in the other rows demand that no subrole is given at all.
    for (const Row& r : {Row{"password", "AXTextField", std::string("AXSecureTextField")}, Row{"area", "AXTextArea", {}},
                         Row{"button", "AXButton", {}}}) {
        const auto node = byName(r.name);
        ASSERT_TRUE(node) << r.name;
        ASSERT_TRUE(probe.grabFocus(*node)) << r.name;
        // Until the focus change arrives the previous widget may still be reported, so the wait is
        // for the new title.
        f = waitForFocus(api, [&](const Focused& x) { return x.title == r.name; });
        EXPECT_EQ(f.role, r.role) << r.name;
        EXPECT_EQ(f.subrole, r.subrole) << r.name;
    }
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST_F(AtspiAccessibilityAPITest, AGtkEntryFocusedBeforeStartIsFoundByTheWalk) {
    auto zenity = desktop_->launch({"zenity", "--entry", "--title", "Jotwing GTK", "--text", "Say something"});
    const auto window = desktop_->waitForWindow("Jotwing GTK");
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop_->focusWindow(*window));
    AtspiProbe probe;
    const auto entry = probe.waitFor(zenity->pid(), [&](const AtspiProbe::Node& n) { return n.role == ATSPI_ROLE_TEXT; });
    ASSERT_TRUE(entry);

    // Built after the window was focused and the entry was on the bus, so the backend cannot count
    // on a later focus event to learn about it.
    AtspiAccessibilityAPI api(log);
    // Any role ends the wait; the next line decides whether it is the right one.
    const auto f = waitForFocus(api, [](const Focused& x) { return x.role.has_value(); });
    EXPECT_EQ(f.role, "AXTextField");
    AccessibilityHelper helper(api, log);
    const auto validation = helper.validateFocusedElement();
    EXPECT_TRUE(validation.isValid) << validation.errorMessage.value_or("");
    EXPECT_TRUE(validation.caretPosition);
}

TEST_F(AtspiAccessibilityAPITest, AFrozenApplicationGivesCannotCompleteAndIsLogged) {
    auto zenity = desktop_->launch({"zenity", "--entry", "--title", "Jotwing GTK", "--text", "Say something"});
    const auto window = desktop_->waitForWindow("Jotwing GTK");
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop_->focusWindow(*window));
    AtspiAccessibilityAPI::Options quick;
    // The same 300 ms appears in the log text expected below, so change both together.
    quick.callTimeout = 300ms;
    AtspiAccessibilityAPI api(log, quick);
    // The entry must be known before the program is frozen, since it can answer nothing
    // afterwards.
    ASSERT_EQ(waitForFocus(api, [](const Focused& x) { return x.role.has_value(); }).role, "AXTextField");

    ::kill(zenity->pid(), SIGSTOP);
    // A stopped process keeps its bus connection open, so calls to it run into the timeout instead
    // of failing at once.
    api.settle(10s);
    const auto f = api.copyAttributeValue(api.createSystemWide(), AXAttribute::focusedUIElement);
    // Naming the focused element still works while its program is frozen; reading that element's
    // role needs the program and fails.
    ASSERT_EQ(f.error, AXError::success);
    EXPECT_EQ(api.copyAttributeValue(std::get<AXUIElementRef>(*f.value), AXAttribute::role).error, AXError::cannotComplete);
    AccessibilityHelper helper(api, log);
    // The helper sees no role, which it words as "unknown" rather than as a timeout.
    EXPECT_EQ(helper.validateFocusedElement().errorMessage, "Not a text field (unknown)");
    bool logged = false;
    for (const auto& e : log.entries())
        logged |= e.level == LogLevel::warning && e.text.starts_with("❌ Accessibility: ") &&
                  e.text.ends_with("did not answer within 300 ms");
    EXPECT_TRUE(logged);
    ::kill(zenity->pid(), SIGCONT);
}

TEST_F(AtspiAccessibilityAPITest, ThisProcessesOwnElementsAreIgnored) {
    auto zenity = desktop_->launch({"zenity", "--entry", "--title", "Jotwing GTK", "--text", "Say something"});
    const auto window = desktop_->waitForWindow("Jotwing GTK");
    ASSERT_TRUE(window);
    ASSERT_TRUE(desktop_->focusWindow(*window));
    AtspiAccessibilityAPI api(log); // made before the entry shows: it is found all the same
    // Establishes that the backend does report a focus here, so that the missing value at the end
    // means a change.
    ASSERT_EQ(waitForFocus(api, [](const Focused& x) { return x.role.has_value(); }).role, "AXTextField");

    // A window of this process takes the focus: its line edit shows over AT-SPI like any other.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The prefix is 16 characters long, so substr(16) leaves just the value. These variables have
    // to be set before QApplication is constructed, which reads them while starting.
    for (const auto& entry : desktop_->environment())
        if (entry.starts_with("XDG_RUNTIME_DIR=")) ::setenv("XDG_RUNTIME_DIR", entry.substr(16).c_str(), 1);
    // QApplication keeps references to argc and argv, so both must outlive it.
    int argc = 1;
    char name[] = "atspi_accessibility_api_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QLineEdit own;
    own.setAccessibleName(QStringLiteral("own"));
    own.setWindowTitle(QStringLiteral("Jotwing Own Window"));
    own.show();
    // Questions to this process are answered by its Qt event loop: ask from another thread.
    AtspiProbe probe;
    // Runs the question on a worker while this thread keeps Qt's events flowing. Asking directly
    // would block the very loop that has to answer.
    const auto ask = [&](auto question) {
        auto answer = std::async(std::launch::async, question);
        test::processEventsUntil([&] { return answer.wait_for(0ms) == std::future_status::ready; });
        return answer.get();
    };
    const auto ownNode = ask([&] {
        return probe.waitFor(::getpid(), [](const AtspiProbe::Node& n) { return n.name == "own"; });
    });
    ASSERT_TRUE(ownNode);
    ASSERT_TRUE(desktop_->focusWindow(own.winId()));
    // Focused as AT-SPI shows it: Qt has sent its focus event before this answer.
    ASSERT_TRUE(ask([&] {
        // Polls inside one question, so the event loop runs throughout. States are a bit mask
        // indexed by state number, hence the shift and the test of the lowest bit.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline)
            if ((probe.states(*ownNode) >> ATSPI_STATE_FOCUSED) & 1u) return true;
        return false;
    }));
    api.settle(5s);
    // The GTK entry lost the focus, and our own line edit is no candidate.
    EXPECT_EQ(api.copyAttributeValue(api.createSystemWide(), AXAttribute::focusedUIElement).error, AXError::noValue);
}

TEST(AtspiAccessibilityAPITrust, TrustIsTheBusSwitchAndThePromptTurnsItOn) {
    if (test::underThreadSanitizer) GTEST_SKIP() << glibUnderThreadSanitizer;
    if (!AccessibleDesktop::available()) GTEST_SKIP() << "the desktop test programs are not installed";
    // This desktop has a bus, but accessibility is switched off on it: the error below is
    // apiDisabled, not the cannotComplete of a missing bus.
    AccessibleDesktop desktop(false);
    ASSERT_EQ(desktop.failure(), "");
    CapturedLog log;
    AtspiAccessibilityAPI api(log);
    EXPECT_FALSE(api.isProcessTrusted(false));
    EXPECT_EQ(api.copyAttributeValue(api.createSystemWide(), AXAttribute::focusedApplication).error, AXError::apiDisabled);
    EXPECT_FALSE(accessibilityProbeWorks(api));
    api.isProcessTrusted(true);
    // The switch may take effect after the prompting call returns, so its result is ignored and
    // the state is polled without prompting.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!api.isProcessTrusted(false) && std::chrono::steady_clock::now() < deadline) api.settle(1s);
    EXPECT_TRUE(api.isProcessTrusted(false));
    EXPECT_TRUE(accessibilityProbeWorks(api)); // nothing focused yet: no value, but the interface answers
}

// A bare session (no desktop that starts the accessibility bus at login) can still start it: its
// launcher is a D-Bus service of the session. Flow Mode's question then turns the bus on, instead of
// saying that there is none.
TEST(AtspiAccessibilityAPITrust, ABusTheSessionStartsOnDemandIsStartedAndThePromptTurnsItOn) {
    if (test::underThreadSanitizer) GTEST_SKIP() << glibUnderThreadSanitizer;
    if (::access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) GTEST_SKIP() << "at-spi2-core is not installed";
    // Declared before the bus, so the directory is removed only after the bus that uses it is
    // gone.
    TempDir services;
    // The stream is a temporary and closes at the end of this statement, so the service file is
    // complete before the session starts.
    std::ofstream(services.path() / "org.a11y.Bus.service")
        << "[D-BUS Service]\nName=org.a11y.Bus\nExec=/usr/libexec/at-spi-bus-launcher\n";
    PrivateDbusSession bus(PrivateDbusSession::Options{false, {services.path().string()}});
    ASSERT_TRUE(bus.started()) << bus.error();
    CapturedLog log;
    AtspiAccessibilityAPI api(log);
    api.isProcessTrusted(true);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!api.isProcessTrusted(false) && std::chrono::steady_clock::now() < deadline) api.settle(1s);
    EXPECT_TRUE(api.isProcessTrusted(false));
    // Other errors are accepted, such as no value while nothing has the focus; only the answer for
    // an unreachable bus is ruled out.
    EXPECT_NE(api.copyAttributeValue(api.createSystemWide(), AXAttribute::focusedApplication).error,
              AXError::cannotComplete)
        << "the bus was there to be started";
}

TEST(AtspiAccessibilityAPITrust, WithoutABusNothingIsTrustedAndItSaysSo) {
    if (test::underThreadSanitizer) GTEST_SKIP() << glibUnderThreadSanitizer;
    const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied because setenv may invalidate the pointer from getenv; afterwards old only tells
    // whether the variable was set.
    const std::string saved = old ? old : "";
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/jotwing-bus", 1);
    CapturedLog log;
    {
        // The inner scope ends the backend before the address is restored. The checks in it are
        // EXPECTs, since an ASSERT would return early and leave the bad address to later tests.
        AtspiAccessibilityAPI api(log);
        EXPECT_FALSE(api.isProcessTrusted(false));
        EXPECT_EQ(api.copyAttributeValue(api.createSystemWide(), AXAttribute::focusedUIElement).error,
                  AXError::cannotComplete);
        AccessibilityHelper helper(api, log);
        EXPECT_EQ(helper.validateFocusedElement().errorMessage, "Accessibility is off");
    }
    // A variable that was unset is removed again, because an empty address is not the same as
    // none.
    if (old) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    bool logged = false;
    for (const auto& e : log.entries())
        logged |= e.level == LogLevel::warning && e.text.starts_with("❌ Accessibility bus unavailable: ");
    EXPECT_TRUE(logged);
}

TEST(AtspiAccessibilityAPIRoles, RolesFollowEditabilityAndTheTextInterface) {
    // Builds the mask that roleFor takes: state n sets bit n, so states 1 and 7 give 2 + 128 =
    // 130. The cast comes before the shift because state numbers can exceed the width of an int.
    const auto s = [](std::initializer_list<AtspiStateType> states) {
        std::uint64_t bits = 0;
        for (auto st : states) bits |= std::uint64_t(1) << st;
        return bits;
    };
    struct Row {
        std::uint32_t role;
        std::uint64_t states;
        // Whether the element offers the text interface.
        bool text;
        std::string expected;
    };
    // Many rows differ from a neighbour in one input, to pin down what decides. An editable text
    // is a field with the text interface and static text without it; multi-line turns the field
    // into an area; a combo box that is not editable becomes a pop-up button. A terminal counts as
    // a text area even without the editable state.
    const std::vector<Row> rows = {
        {ATSPI_ROLE_TEXT, s({ATSPI_STATE_EDITABLE, ATSPI_STATE_SINGLE_LINE}), true, "AXTextField"},
        {ATSPI_ROLE_ENTRY, s({ATSPI_STATE_EDITABLE}), true, "AXTextField"},
        {ATSPI_ROLE_TEXT, s({ATSPI_STATE_EDITABLE, ATSPI_STATE_MULTI_LINE}), true, "AXTextArea"},
        {ATSPI_ROLE_SECTION, s({ATSPI_STATE_EDITABLE, ATSPI_STATE_MULTI_LINE}), true, "AXTextArea"}, // web editable content
        {ATSPI_ROLE_TEXT, s({}), true, "AXStaticText"},                                             // read-only text
        {ATSPI_ROLE_TEXT, s({ATSPI_STATE_EDITABLE}), false, "AXStaticText"},
        {ATSPI_ROLE_PASSWORD_TEXT, s({ATSPI_STATE_EDITABLE}), true, "AXTextField"},
        {ATSPI_ROLE_TERMINAL, s({}), true, "AXTextArea"},
        {ATSPI_ROLE_COMBO_BOX, s({ATSPI_STATE_EDITABLE}), false, "AXComboBox"},
        {ATSPI_ROLE_COMBO_BOX, s({}), false, "AXPopUpButton"},
        {ATSPI_ROLE_DOCUMENT_WEB, s({ATSPI_STATE_EDITABLE}), true, "AXWebArea"},
        {ATSPI_ROLE_DOCUMENT_WEB, s({}), true, "AXGroup"},
        {ATSPI_ROLE_PUSH_BUTTON, s({}), false, "AXButton"},
        {ATSPI_ROLE_CHECK_BOX, s({}), false, "AXCheckBox"},
        {ATSPI_ROLE_LABEL, s({}), true, "AXStaticText"},
        {ATSPI_ROLE_FRAME, s({ATSPI_STATE_ACTIVE}), false, "AXWindow"},
        {ATSPI_ROLE_FILLER, s({}), false, "AXGroup"},
    };
    // The rows have no names, so a failure prints the role number and the state mask to identify
    // the row.
    for (const auto& r : rows)
        EXPECT_EQ(AtspiAccessibilityAPI::roleFor(r.role, r.states, r.text), r.expected) << r.role << " " << r.states;
}

} // namespace
} // namespace jotwing
