#pragma once

#include "base/log.h"
#include "platform/accessibility_api.h"
#include "platform/window_origins.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// What `validateFocusedElement` decides: whether Flow Mode may type into the focused element.
struct FocusValidationResult {
    bool isValid = false;
    std::optional<AXPoint> caretPosition; // only when valid, and may be absent even then
    std::optional<std::string> errorMessage; // exactly when not valid
};

struct FocusedElementInfo {
    std::optional<std::string> role;
    std::optional<std::string> title;
    bool isTextInput = false;
};

// The questions Flow Mode asks about the element that has the keyboard focus, in whichever
// application. Holds no state: every operation asks the accessibility interface afresh.
// Caret positions are screen points: where the interface gives positions relative to their window,
// `origins` tells where the focused window is, and without an origin there is no caret position.
// Main thread only; the interface, the log and the origins must outlive the helper.
class AccessibilityHelper {
public:
    static constexpr std::array<std::string_view, 5> textInputRoles{"AXTextField", "AXTextArea", "AXComboBox",
                                                                    "AXSearchField", "AXWebArea"};

    // Without `origins`, the interface's positions are screen positions.
    AccessibilityHelper(AccessibilityAPI& api, Log& log, WindowOrigins* origins = nullptr)
        : api_(api), log_(log), origins_(origins) {}

    // A role in plain words for the user: "AXButton" is "button", "AXCheckBox" "check box".
    static std::string plainRoleName(std::string_view role);

    bool checkAccessibilityPermission();
    std::optional<AXUIElementRef> getFocusedElement();
    bool isTextInputElement(const AXUIElementRef& element);
    bool isSecureTextField(const AXUIElementRef& element);
    std::optional<AXRect> getCaretBounds(const AXUIElementRef& element);
    std::optional<AXPoint> getElementPosition(const AXUIElementRef& element);
    std::optional<AXPoint> getCaretPosition();
    FocusedElementInfo getFocusedElementInfo();
    FocusValidationResult validateFocusedElement();

private:
    // The attribute's value when it is a string; nothing on any failure.
    std::optional<std::string> stringAttribute(const AXUIElementRef& element, std::string_view attribute);

    // A position of the interface as a screen point; none when the window's origin is unknown.
    std::optional<AXPoint> onScreen(AXPoint position);

    AccessibilityAPI& api_;
    Log& log_;
    WindowOrigins* origins_;
};

} // namespace jotwing
