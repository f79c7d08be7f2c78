/*
 * Answers what has the keyboard focus, whether it takes text and where its caret is, by querying
 * the accessibility API on each call. Nothing is cached, so two calls in a row can see different
 * elements when the focus moves. Reads that fail become nullopt, and validateFocusedElement
 * combines the checks into one verdict with either a position or a reason in plain words.
 */
#include "flow/accessibility_helper.h"

#include <algorithm>
#include <utility>

namespace jotwing {

namespace {
const char* text(bool value) { return value ? "true" : "false"; }
} // namespace

// Looks the role up in the table first, for names that splitting at capitals would word
// differently: "AXWebArea" would read "web area". Other roles lose the "AX" prefix and are split.
std::string AccessibilityHelper::plainRoleName(std::string_view role) {
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {"AXIncrementor", "spin button"}, {"AXOutline", "tree"},     {"AXPopUpButton", "drop-down list"},
        {"AXStaticText", "text"},         {"AXWebArea", "web page"}, {"AXSplitter", "separator"},
        {"AXUnknown", "unknown"},
    };
    for (const auto& [ax, name] : kNamed)
        if (ax == role) return std::string(name);
    // "AXCheckBox" reads "check box".
    if (role.starts_with("AX")) role.remove_prefix(2);
    std::string words;
    for (const char c : role) {
        if (c >= 'A' && c <= 'Z') {
            // No space goes before the first word. Each capital starts a new word, so a run of
            // capitals is spelled out: "AXURLField" gives "u r l field".
            if (!words.empty()) words += ' ';
            words += static_cast<char>(c - 'A' + 'a');
        } else {
            words += c;
        }
    }
    // An empty role, or "AX" alone, leaves no words.
    return words.empty() ? std::string("unknown") : words;
}

// Either sign of access is enough. The probe runs even when the first answer is yes, so that a
// disagreement gets logged.
bool AccessibilityHelper::checkAccessibilityPermission() {
    const bool trusted = api_.isProcessTrusted(false);
    const bool probe = accessibilityProbeWorks(api_);
    if (trusted != probe) {
        log_.warning(std::string("⚠️ AccessibilityHelper: accessibility state mismatch! accessibility bus on=") +
                  text(trusted) + ", probe=" + text(probe));
    }
    return trusted || probe;
}

std::optional<AXUIElementRef> AccessibilityHelper::getFocusedElement() {
    const auto result = api_.copyAttributeValue(api_.createSystemWide(), AXAttribute::focusedUIElement);
    if (result.error == AXError::success && result.value) {
        // Success alone does not prove there is an element: the value must also hold the element
        // type and a non-null reference. Anything else falls through to the warning.
        if (const auto* element = std::get_if<AXUIElementRef>(&*result.value); element && *element) return *element;
    }
    log_.warning("⚠️ Could not get focused element: " + std::to_string(result.error));
    return std::nullopt;
}

std::optional<std::string> AccessibilityHelper::stringAttribute(const AXUIElementRef& element,
                                                                std::string_view attribute) {
    const auto result = api_.copyAttributeValue(element, attribute);
    if (result.error != AXError::success || !result.value) return std::nullopt;
    return axValueGetString(*result.value);
}

bool AccessibilityHelper::isTextInputElement(const AXUIElementRef& element) {
    const auto role = stringAttribute(element, AXAttribute::role);
    // An element whose role cannot be read counts as no text input.
    return role && std::find(textInputRoles.begin(), textInputRoles.end(), *role) != textInputRoles.end();
}

bool AccessibilityHelper::isSecureTextField(const AXUIElementRef& element) {
    // A missing subrole compares unequal to the literal, so it gives false.
    return stringAttribute(element, AXAttribute::subrole) == "AXSecureTextField";
}

std::optional<AXRect> AccessibilityHelper::getCaretBounds(const AXUIElementRef& element) {
    const auto range = api_.copyAttributeValue(element, AXAttribute::selectedTextRange);
    if (range.error != AXError::success || !range.value) return std::nullopt;
    // The range value just read is handed on unchanged as the parameter of the bounds query, so
    // with text selected the rectangle is that of the selection.
    const auto bounds = api_.copyParameterizedAttributeValue(element, AXAttribute::boundsForRange, *range.value);
    if (bounds.error != AXError::success || !bounds.value) return std::nullopt;
    return axValueGetRect(*bounds.value);
}

std::optional<AXPoint> AccessibilityHelper::getElementPosition(const AXUIElementRef& element) {
    const auto position = api_.copyAttributeValue(element, AXAttribute::position);
    if (position.error != AXError::success || !position.value) return std::nullopt;
    return axValueGetPoint(*position.value);
}

std::optional<AXPoint> AccessibilityHelper::getCaretPosition() {
    const auto element = getFocusedElement();
    if (!element) {
        log_.warning("⚠️ No focused element for caret position");
        return std::nullopt;
    }
    // The point is the horizontal middle of the bounds, with 10 taken off y: x 100, width 2 and y
    // 300 give (101, 290). Once bounds exist, a failure in onScreen ends the search without trying
    // the element's position.
    if (const auto bounds = getCaretBounds(*element))
        return onScreen(AXPoint{bounds->x + bounds->width / 2, bounds->y - 10});
    if (const auto position = getElementPosition(*element)) return onScreen(*position);
    log_.warning("⚠️ Could not determine caret position");
    return std::nullopt;
}

// Without an origin source the position is returned as it is. With one, it is taken as relative to
// the focused window: origin (200, 50) and position (101, 290) give (301, 340).
std::optional<AXPoint> AccessibilityHelper::onScreen(AXPoint position) {
    if (!origins_) return position;
    const auto origin = origins_->focusedWindowOrigin();
    if (!origin) return std::nullopt; // a point relative to an unknown place would be a guess
    return AXPoint{origin->x + position.x, origin->y + position.y};
}

FocusedElementInfo AccessibilityHelper::getFocusedElementInfo() {
    const auto element = getFocusedElement();
    if (!element) return {};
    FocusedElementInfo info;
    info.role = stringAttribute(*element, AXAttribute::role);
    info.title = stringAttribute(*element, AXAttribute::title);
    info.isTextInput = isTextInputElement(*element);
    return info;
}

// Permission comes first, so that missing access is not reported as missing focus.
FocusValidationResult AccessibilityHelper::validateFocusedElement() {
    if (!checkAccessibilityPermission()) return {false, std::nullopt, "Accessibility is off"};
    const auto element = getFocusedElement();
    if (!element) return {false, std::nullopt, "No text field has the focus"};
    if (!isTextInputElement(*element)) {
        // This asks for the focus again; if it has gone by now, the role is empty and the message
        // says "unknown".
        const auto info = getFocusedElementInfo();
        return {false, std::nullopt, "Not a text field (" + plainRoleName(info.role.value_or("AXUnknown")) + ")"};
    }
    if (isSecureTextField(*element)) log_.warning("⚠️ Warning: Focused element is a password field");
    // A password field is still accepted, with only a log entry. The position may be empty in an
    // accepted result, so callers must check it separately.
    return {true, getCaretPosition(), std::nullopt};
}

} // namespace jotwing
