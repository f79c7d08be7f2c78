// The Flow Mode indicator on a desktop of the test's own (Xvfb, a private D-Bus session and the
// AT-SPI bus): Flow Mode started on a real text field of another application, with the real
// accessibility, typing and panel backends.

#include "backends/desktop/pocketsphinx_recognizer.h"
#include "flow/accessibility_helper.h"
#include "support/harness/accessible_desktop.h"
#include "support/harness/atspi_probe.h"
#include "support/harness/sanitizers.h"

#include <gtest/gtest.h>

#include <atspi/atspi-constants.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

// Last: Xlib's macros clash with names in Qt's headers.
#include "flow_indicator_rig.h"

namespace jotwing {
namespace {

using namespace std::chrono_literals;
using test::AccessibleDesktop;
using test::AtspiProbe;
using test::FlowIndicatorRig;
using test::ProcessGroup;
using test::processEventsUntil;

const std::string goForward = "/usr/share/pocketsphinx/test/data/goforward.raw";
constexpr int screenHeight = 800; // the test desktop's 1280 × 800

bool recordingAvailable() {
    return PocketsphinxRecognizer::modelAvailable(JOTWING_POCKETSPHINX_MODELDIR) && ::access(goForward.c_str(), R_OK) == 0;
}

// One desktop and one application object for the whole program, made before the first test
// and ended after the last.
struct Shared {
    std::unique_ptr<AccessibleDesktop> desktop;
    std::unique_ptr<FlowIndicatorRig> rig;
    std::unique_ptr<AtspiProbe> probe;
    std::string skip;
};
Shared& shared() {
    static Shared s;
    return s;
}

class FlowIndicatorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto& s = shared();
        if (test::underThreadSanitizer) {
            s.skip = "Debian's GLib and Qt are not built with ThreadSanitizer";
            return;
        }
        if (!AccessibleDesktop::available()) {
            s.skip = "the desktop test programs are not installed";
            return;
        }
        s.desktop = std::make_unique<AccessibleDesktop>();
        if (!s.desktop->failure().empty()) return;
        // The recording plays as the microphone from each start of Flow Mode.
        s.rig = std::make_unique<FlowIndicatorRig>(std::nullopt,
                                                   recordingAvailable() ? std::optional(goForward) : std::nullopt);
        s.probe = std::make_unique<AtspiProbe>();
    }
    static void TearDownTestSuite() {
        auto& s = shared();
        s.probe.reset();
        s.rig.reset();
        s.desktop.reset();
    }

    void SetUp() override {
        auto& s = shared();
        if (!s.skip.empty()) GTEST_SKIP() << s.skip;
        ASSERT_TRUE(s.desktop);
        ASSERT_EQ(s.desktop->failure(), "");
        ASSERT_TRUE(s.rig && s.rig->ready());
        ASSERT_TRUE(s.probe->ok());
        rig().log.clear();
    }
    void TearDown() override {
        // Whatever the test left running stops before its application goes.
        if (shared().rig) {
            rig().controller->stop();
            processEventsUntil([&] { return !rig().mapped(); });
        }
        apps_.clear();
    }

    FlowIndicatorRig& rig() { return *shared().rig; }
    AtspiProbe& probe() { return *shared().probe; }

    // The Qt text target, its main window moved to (x, y) and focused; an element of it.
    std::optional<AtspiProbe::Node> openTextTarget(int x, int y, const std::string& element) {
        auto& desktop = *shared().desktop;
        apps_.push_back(desktop.launch({AccessibleDesktop::textTargetProgram()}));
        const auto window = desktop.waitForWindow("Jotwing Text Target");
        if (!window) return std::nullopt;
        targetWindow_ = *window;
        if (ProcessGroup::run({"xdotool", "windowmove", "--sync", std::to_string(*window), std::to_string(x),
                               std::to_string(y)},
                              desktop.environment(), 10s) != 0 ||
            !desktop.focusWindow(*window))
            return std::nullopt;
        return probe().waitFor(apps_.back()->pid(), [&](const AtspiProbe::Node& n) { return n.name == element; });
    }

    // Until the accessibility backend the controller asks sees the focus on an element of `role`.
    bool waitForFocus(const std::string& role) {
        test::CapturedLog quiet;
        AccessibilityHelper helper(rig().root->accessibility, quiet);
        return processEventsUntil([&] {
            rig().root->accessibility.settle(2s);
            return helper.getFocusedElementInfo().role == role;
        });
    }

    bool typeWithXdotool(const std::string& text) {
        return ProcessGroup::run({"xdotool", "type", "--delay", "20", text}, shared().desktop->environment(), 20s) == 0;
    }

    // Where the panel must be for a caret point: window-system space turned into the X server's.
    FlowIndicatorRig::Box expectedBox(std::optional<AXPoint> caret) {
        const Point origin = rig().indicator->calculateWindowOrigin(caret);
        return {static_cast<int>(std::lround(origin.x)),
                static_cast<int>(std::lround(screenHeight - origin.y - FlowModeIndicatorController::windowHeight)),
                static_cast<int>(FlowModeIndicatorController::windowWidth),
                static_cast<int>(FlowModeIndicatorController::windowHeight)};
    }

    std::vector<std::unique_ptr<ProcessGroup>> apps_;
    unsigned long targetWindow_ = 0;
};

TEST_F(FlowIndicatorTest, ShowsBesideTheCaretWithoutEverTakingTheFocus) {
    const auto field = openTextTarget(300, 360, "entry");
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitForFocus("AXTextField"));
    const Window focusBefore = rig().focus();
    ASSERT_NE(focusBefore, static_cast<Window>(None));

    rig().controller->start();
    ASSERT_TRUE(rig().controller->state.get().is(FlowModeState::Case::listening));
    ASSERT_TRUE(processEventsUntil([&] { return rig().mapped(); })) << "the indicator window maps";
    const auto caret = rig().controller->indicatorPosition.get();
    ASSERT_TRUE(caret);
    EXPECT_EQ(rig().box(), expectedBox(caret));
    // Above the caret, centred on it: nothing near the edges clamps it here.
    EXPECT_NEAR(rig().box().x + 110, caret->x, 1);
    EXPECT_NEAR(rig().box().y + 40 + 15, caret->y, 1);
    EXPECT_TRUE(rig().log.contains("🌊 Flow indicator shown at " + FlowModeIndicatorController::formatOrigin(
                                                                      rig().indicator->calculateWindowOrigin(caret))));

    // The panel is built never to take the focus, and the field keeps it.
    EXPECT_EQ(rig().inputHint(), std::optional<bool>(false));
    const auto types = rig().atoms("_NET_WM_WINDOW_TYPE");
    ASSERT_FALSE(types.empty());
    EXPECT_EQ(types.front(), "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    const auto protocols = rig().protocols();
    EXPECT_EQ(std::count(protocols.begin(), protocols.end(), "WM_TAKE_FOCUS"), 0);
    EXPECT_EQ(rig().inputShapeRectangles(), 0) << "the mouse passes through";
    EXPECT_EQ(rig().focus(), focusBefore);

    std::string typed;
    if (recordingAvailable()) {
        // Dictation arrives in the field while the indicator shows what is heard.
        const std::string recognised = "go forward ten meters";
        ASSERT_TRUE(processEventsUntil([&] {
            typed = probe().text(*field).value_or("");
            return typed == recognised && rig().indicator->view()->status.get().text == recognised;
        })) << "field: " << typed;
        EXPECT_TRUE(rig().statusText().endsWith(QStringLiteral("ten meters"))) << rig().statusText().toStdString();
        EXPECT_EQ(rig().focus(), focusBefore);
    }
    // The user's own typing lands in the field too.
    ASSERT_TRUE(typeWithXdotool(" ok"));
    ASSERT_TRUE(processEventsUntil([&] { return probe().text(*field).value_or("") == typed + " ok"; }))
        << probe().text(*field).value_or("");
    EXPECT_EQ(rig().focus(), focusBefore);

    // The caret moved by more than 20 points (from the empty field's middle to the end of the
    // text): the panel follows it at a tick.
    const auto first = expectedBox(caret);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto moved = rig().controller->indicatorPosition.get();
        return moved && moved != caret && rig().box() == expectedBox(moved);
    })) << "still at " << rig().box();
    EXPECT_NE(rig().box().x, first.x);
    EXPECT_EQ(rig().box().y, first.y);

    rig().controller->stop();
    EXPECT_TRUE(rig().log.contains("🌊 Flow indicator hidden"));
    EXPECT_TRUE(processEventsUntil([&] { return !rig().mapped(); })) << "the indicator window goes";
    EXPECT_EQ(rig().focus(), focusBefore);
}

TEST_F(FlowIndicatorTest, ARefusedStartShowsWhyForAMomentWithoutTakingTheFocus) {
    const auto button = openTextTarget(300, 360, "button");
    ASSERT_TRUE(button && probe().grabFocus(*button));
    ASSERT_TRUE(waitForFocus("AXButton"));
    const Window focusBefore = rig().focus();

    rig().controller->start();
    ASSERT_EQ(rig().controller->state.get(), FlowModeState::error("Not a text field (button)"));
    ASSERT_TRUE(processEventsUntil([&] { return rig().mapped(); }));
    EXPECT_EQ(rig().box(), expectedBox(std::nullopt)) << "no caret: above the middle of the screen";
    EXPECT_TRUE(rig().statusText().startsWith(QStringLiteral("Not a text field"))) << rig().statusText().toStdString();
    EXPECT_EQ(rig().focus(), focusBefore);

    // Gone with the error state, two seconds later.
    ASSERT_TRUE(processEventsUntil([&] { return !rig().mapped(); }));
    EXPECT_EQ(rig().controller->state.get(), FlowModeState::idle());
    EXPECT_EQ(rig().focus(), focusBefore);
}

} // namespace
} // namespace jotwing
