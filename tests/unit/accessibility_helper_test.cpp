/*
 * Tests AccessibilityHelper against a fake accessibility interface, a captured log and, in one
 * test, fake window origins. Most tests arrange the fake's focused element and its attributes,
 * call the helper, and compare both the result and the exact log lines. Table tests build a new
 * Fixture for each row, so no focus or log line carries over, and stream the row's name or inputs
 * into the checks to show which row failed.
 */
#include "flow/accessibility_helper.h"
#include "support/fakes/captured_log.h"
#include "support/fakes/fake_accessibility_api.h"
#include "support/fakes/fake_window_origins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jotwing {
namespace {

using test::CapturedLog;
using test::FakeAccessibilityAPI;
using test::FakeElement;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Log lines are compared whole, so a change of wording in the helper must be made here too.
const char* const couldNotDetermine = "⚠️ Could not determine caret position";
const char* const passwordWarning = "⚠️ Warning: Focused element is a password field";

// Starts with both permission signals on, so a test has to change only what it is about. The order
// of the members matters: helper is built from api and log, which must exist before it.
struct Fixture {
    FakeAccessibilityAPI api;
    CapturedLog log;
    AccessibilityHelper helper{api, log};

    Fixture() {
        api.trusted = true;
        api.setProbe(AXError::success);
    }
    // A focused text field with its caret at character 5 and a 2-point-wide caret box.
    std::shared_ptr<FakeElement> focusedField(const std::string& role = "AXTextField") {
        auto field = api.element("field");
        field->set(AXAttribute::role, role);
        field->set(AXAttribute::selectedTextRange, AXRange{5, 0});
        // The box starts at x 100 and y 200. The field's own corner is (40, 190), and the caret
        // point expected from this box is (101, 190), so only x tells which of the two the helper
        // used.
        field->boundsForRange[{5, 0}] = AXCopyResult{AXError::success, AXRect{100, 200, 2, 18}};
        field->set(AXAttribute::position, AXPoint{40, 190});
        api.focus(field);
        return field;
    }
};

// Permission holds when either the trust flag or the probe says so. The probe counts as working on
// success and on noValue, since an answer without a value is still an answer; apiDisabled and
// cannotComplete count as failing. A line is logged only when the two signals differ.
TEST(AccessibilityHelper, PermissionTakesEitherSignalAndLogsAMismatch) {
    struct Case {
        bool trusted;
        int probe;
        bool expected;
        std::vector<std::string> lines;
    };
    // The rows add both signals to this text: trusted false with a probe of noValue ends in
    // "false, probe=true".
    const std::string mismatch = "⚠️ AccessibilityHelper: accessibility state mismatch! accessibility bus on=";
    const std::vector<Case> cases = {
        {true, AXError::success, true, {}},
        {true, AXError::noValue, true, {}},
        {false, AXError::apiDisabled, false, {}},
        {false, AXError::noValue, true, {mismatch + "false, probe=true"}},
        {false, AXError::success, true, {mismatch + "false, probe=true"}},
        {true, AXError::apiDisabled, true, {mismatch + "true, probe=false"}},
        {true, AXError::cannotComplete, true, {mismatch + "true, probe=false"}},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.api.trusted = c.trusted;
        f.api.setProbe(c.probe);
        EXPECT_EQ(f.helper.checkAccessibilityPermission(), c.expected) << c.trusted << " " << c.probe;
        EXPECT_EQ(f.log.lines(), c.lines) << c.trusted << " " << c.probe;
        // Never prompts.
        EXPECT_THAT(f.api.trustCalls, ElementsAre(false));
    }
}

// Each row breaks one condition, and the checks run in the order permission, focus, role. Roles
// are matched by exact case: "axtextfield" is refused, and the message repeats it unchanged
// because it has no AX prefix to translate.
TEST(AccessibilityHelper, ValidationRefusesInOrderAndNamesTheRole) {
    struct Case {
        std::string name;
        std::function<void(Fixture&)> arrange;
        std::string message;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"untrusted, probe fails",
         [](Fixture& f) {
             // Both signals are off, so there is no mismatch to log. A valid field is focused all
             // the same, which shows that permission is checked before focus.
             f.api.trusted = false;
             f.api.setProbe(AXError::apiDisabled);
             f.focusedField();
         },
         "Accessibility is off",
         {}},
        {"nothing focused", [](Fixture& f) { f.api.systemWide->fail(AXAttribute::focusedUIElement, AXError::noValue); },
         "No text field has the focus", {"⚠️ Could not get focused element: -25212"}},
        {"focus answered without a value",
         [](Fixture& f) {
             // Success with an empty value is treated as no focus, and the log then carries the
             // code 0 of that success.
             f.api.systemWide->attributes[std::string(AXAttribute::focusedUIElement)] = AXCopyResult{AXError::success, {}};
         },
         "No text field has the focus", {"⚠️ Could not get focused element: 0"}},
        {"a button",
         [](Fixture& f) {
             auto button = f.api.element("button");
             // The message is made from the role and not from the title, so "OK" does not appear
             // in it.
             button->set(AXAttribute::role, std::string("AXButton")).set(AXAttribute::title, std::string("OK"));
             f.api.focus(button);
         },
         "Not a text field (button)", {}},
        {"role unreadable",
         [](Fixture& f) {
             auto element = f.api.element("odd");
             // A role that cannot be read and, in the next row, one that is not a string both end
             // up as "unknown" instead of passing as a text field.
             element->fail(AXAttribute::role, AXError::cannotComplete);
             f.api.focus(element);
         },
         "Not a text field (unknown)", {}},
        {"role not a string",
         [](Fixture& f) {
             auto element = f.api.element("odd");
             element->set(AXAttribute::role, 42L);
             f.api.focus(element);
         },
         "Not a text field (unknown)", {}},
        {"role differs in case",
         [](Fixture& f) { f.focusedField("axtextfield"); }, "Not a text field (axtextfield)", {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        c.arrange(f);
        const auto result = f.helper.validateFocusedElement();
        EXPECT_FALSE(result.isValid) << c.name;
        EXPECT_EQ(result.errorMessage, c.message) << c.name;
        // A refused element gets no caret position, whatever bounds it has.
        EXPECT_FALSE(result.caretPosition) << c.name;
        EXPECT_EQ(f.log.lines(), c.lines) << c.name;
    }
}

// Takes the roles from the helper's own list, so a role added there is tested without a change
// here. The expected point is the middle of the caret box and 10 above its top: 100 + 2 / 2 = 101
// and 200 - 10 = 190.
TEST(AccessibilityHelper, EveryTextInputRoleIsAcceptedWithTheCaretAboveTheCaretBox) {
    for (const auto role : AccessibilityHelper::textInputRoles) {
        Fixture f;
        f.focusedField(std::string(role));
        const auto result = f.helper.validateFocusedElement();
        EXPECT_TRUE(result.isValid) << role;
        EXPECT_FALSE(result.errorMessage) << role;
        EXPECT_EQ(result.caretPosition, (AXPoint{101, 190})) << role;
        EXPECT_THAT(f.log.lines(), IsEmpty()) << role;
    }
}

// The caret box is tried first, then the element's position, then nothing. Falling back to the
// corner (40, 190) logs nothing; only the loss of both does. A value of the wrong type counts as
// missing, as the rows with a point for bounds and a rectangle for position show.
TEST(AccessibilityHelper, CaretPositionFallsBackToTheElementCornerThenToNothing) {
    struct Case {
        std::string name;
        std::function<void(FakeElement&)> arrange;
        std::optional<AXPoint> expected;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"no bounds for the range", [](FakeElement& e) { e.boundsForRange.clear(); }, AXPoint{40, 190}, {}},
        {"no selected range", [](FakeElement& e) { e.fail(AXAttribute::selectedTextRange, AXError::noValue); },
         AXPoint{40, 190}, {}},
        {"bounds not a rectangle",
         [](FakeElement& e) { e.boundsForRange[{5, 0}] = AXCopyResult{AXError::success, AXPoint{1, 2}}; },
         AXPoint{40, 190}, {}},
        {"bounds failing",
         [](FakeElement& e) { e.boundsForRange[{5, 0}] = AXCopyResult{AXError::cannotComplete, {}}; }, AXPoint{40, 190},
         {}},
        {"neither bounds nor position",
         [](FakeElement& e) {
             // The bounds have to go as well, or the caret box would answer and the position would
             // not be needed.
             e.boundsForRange.clear();
             e.fail(AXAttribute::position, AXError::noValue);
         },
         std::nullopt, {couldNotDetermine}},
        {"position not a point",
         [](FakeElement& e) {
             e.boundsForRange.clear();
             e.set(AXAttribute::position, AXRect{1, 2, 3, 4});
         },
         std::nullopt, {couldNotDetermine}},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto field = f.focusedField();
        c.arrange(*field);
        const auto result = f.helper.validateFocusedElement();
        // A missing caret position does not make the field invalid; callers have to expect a valid
        // result without one.
        EXPECT_TRUE(result.isValid) << c.name;
        EXPECT_EQ(result.caretPosition, c.expected) << c.name;
        EXPECT_EQ(f.log.lines(), c.lines) << c.name;
    }
}

// Where the interface's positions are relative to their window (AT-SPI on Wayland), the window's
// origin from the compositor makes them screen points; without one there is no caret position.
TEST(AccessibilityHelper, WindowRelativePositionsBecomeScreenPointsOnlyWithTheWindowsOrigin) {
    struct Case {
        std::string name;
        bool withBounds;
        std::optional<AXPoint> origin;
        std::optional<AXPoint> expected;
    };
    // The origin is added to the point found before: 101 + 300 = 401 and 190 + 125 = 315 for the
    // caret box, 40 + 2 = 42 and 190 + 25 = 215 for the corner. A screen to the left gives a
    // negative x, -1280 + 101 = -1179, which is still a position. An origin of (0, 0) is known and
    // differs from no origin at all.
    const std::vector<Case> cases = {
        {"caret box, window at 300,125", true, AXPoint{300, 125}, AXPoint{401, 315}},
        {"caret box, window at the screen's corner", true, AXPoint{0, 0}, AXPoint{101, 190}},
        {"element corner, window at 2,25", false, AXPoint{2, 25}, AXPoint{42, 215}},
        {"caret box, window on a screen to the left", true, AXPoint{-1280, 40}, AXPoint{-1179, 230}},
        {"caret box, origin unknown", true, std::nullopt, std::nullopt},
        {"element corner, origin unknown", false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        Fixture f;
        test::FakeWindowOrigins origins;
        origins.origin = c.origin;
        // The fixture's helper has no source of origins and takes positions as screen points, so
        // this test builds its own. It keeps the fixture's api, which focusedField fills.
        AccessibilityHelper helper{f.api, f.log, &origins};
        auto field = f.focusedField();
        // Without bounds the helper falls back to the element's corner, which needs the origin
        // just as much.
        if (!c.withBounds) field->boundsForRange.clear();
        const auto result = helper.validateFocusedElement();
        EXPECT_TRUE(result.isValid) << c.name; // an unknown place does not refuse the field
        EXPECT_EQ(result.caretPosition, c.expected) << c.name;
        // One validation asks for the origin once, also when the answer is that it is unknown.
        EXPECT_EQ(origins.asked, 1) << c.name;
    }
}

// The subrole marks a password field while the role stays an accepted one, so validation succeeds.
// Two validations give two warnings: the helper does not remember that it has warned.
TEST(AccessibilityHelper, APasswordFieldIsOnlyWarnedAboutAtEveryValidation) {
    Fixture f;
    auto field = f.focusedField();
    field->set(AXAttribute::subrole, std::string("AXSecureTextField"));
    EXPECT_TRUE(f.helper.validateFocusedElement().isValid);
    EXPECT_TRUE(f.helper.validateFocusedElement().isValid);
    EXPECT_THAT(f.log.lines(), ElementsAre(passwordWarning, passwordWarning));

    // Another subrole, or one that is not a string, is no password field.
    f.log.clear();
    field->set(AXAttribute::subrole, std::string("AXSearchField"));
    EXPECT_FALSE(f.helper.isSecureTextField(field));
    // A subrole of the wrong type must read as not secure and must not break the check.
    field->set(AXAttribute::subrole, true);
    EXPECT_FALSE(f.helper.isSecureTextField(field));
    EXPECT_TRUE(f.helper.validateFocusedElement().isValid);
    EXPECT_THAT(f.log.lines(), IsEmpty());
}

// The fake counts attribute reads, so equal costs for two validations show that the second one
// reads everything again.
TEST(AccessibilityHelper, LooksTheFocusUpAfreshForEveryStep) {
    Fixture f;
    f.focusedField();
    f.helper.validateFocusedElement();
    // The fixture is new, so this count is the cost of one validation, and twice as much is
    // expected after the second.
    const int first = f.api.copyCalls;
    // A second validation costs exactly as many calls: nothing is cached.
    f.helper.validateFocusedElement();
    EXPECT_EQ(f.api.copyCalls, 2 * first);

    // Focus moving between the calls is seen by the next one.
    auto button = f.api.element("button");
    button->set(AXAttribute::role, std::string("AXButton"));
    f.api.focus(button);
    EXPECT_EQ(f.helper.validateFocusedElement().errorMessage, "Not a text field (button)");
}

// Covers the lookup without validation: values that cannot be read come back as empty optionals,
// not as errors.
TEST(AccessibilityHelper, FocusedElementInfo) {
    Fixture f;
    EXPECT_FALSE(f.helper.getFocusedElementInfo().role); // nothing focused
    auto field = f.focusedField();
    field->set(AXAttribute::title, std::string("Message"));
    auto info = f.helper.getFocusedElementInfo();
    EXPECT_EQ(info.role, "AXTextField");
    EXPECT_EQ(info.title, "Message");
    EXPECT_TRUE(info.isTextInput);

    // The element keeps the focus, but its title is now a number and its role fails. Both come
    // back empty, and without a role it is no text input.
    field->set(AXAttribute::title, 7L);
    field->fail(AXAttribute::role, AXError::failure);
    info = f.helper.getFocusedElementInfo();
    EXPECT_FALSE(info.role);
    EXPECT_FALSE(info.title);
    EXPECT_FALSE(info.isTextInput);

    // Drops the earlier lines, so that the check below sees only those of getCaretPosition.
    f.log.clear();
    f.api.systemWide->fail(AXAttribute::focusedUIElement, AXError::cannotComplete);
    // With the focus lookup failing there are two lines in a fixed order: the lookup's own with
    // the error code, then the caret step's.
    EXPECT_FALSE(f.helper.getCaretPosition());
    EXPECT_THAT(f.log.lines(), ElementsAre("⚠️ Could not get focused element: -25204",
                                           "⚠️ No focused element for caret position"));
}

// The indicator says why Flow Mode does not start in plain words, not in role names.
TEST(AccessibilityHelperText, RolesInPlainWords) {
    // The last row holds the edges: "AX" has nothing after the prefix and becomes "unknown", while
    // "plain" has no prefix and is returned unchanged. The refusal messages of
    // validateFocusedElement show the same words, as in "Not a text field (button)".
    const std::pair<const char*, const char*> cases[] = {
        {"AXButton", "button"},           {"AXCheckBox", "check box"},     {"AXMenuItem", "menu item"},
        {"AXWebArea", "web page"},        {"AXStaticText", "text"},        {"AXPopUpButton", "drop-down list"},
        {"AXIncrementor", "spin button"}, {"AXScrollArea", "scroll area"}, {"AXUnknown", "unknown"},
        {"AX", "unknown"},                {"plain", "plain"},
    };
    for (const auto& [role, words] : cases) EXPECT_EQ(AccessibilityHelper::plainRoleName(role), words) << role;
}

} // namespace
} // namespace jotwing
