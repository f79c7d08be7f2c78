#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace jotwing {

// Error codes of the accessibility interface, as integers.
namespace AXError {
inline constexpr int success = 0;
inline constexpr int failure = -25200;
inline constexpr int illegalArgument = -25201;
inline constexpr int invalidUIElement = -25202;
inline constexpr int cannotComplete = -25204; // no answer in time, or the peer is gone
inline constexpr int attributeUnsupported = -25205;
inline constexpr int apiDisabled = -25211;
inline constexpr int noValue = -25212;
} // namespace AXError

// Attribute names the system asks for.
namespace AXAttribute {
inline constexpr std::string_view focusedApplication = "AXFocusedApplication";
inline constexpr std::string_view focusedUIElement = "AXFocusedUIElement";
inline constexpr std::string_view role = "AXRole";
inline constexpr std::string_view subrole = "AXSubrole";
inline constexpr std::string_view title = "AXTitle";
inline constexpr std::string_view selectedTextRange = "AXSelectedTextRange";
inline constexpr std::string_view position = "AXPosition";
inline constexpr std::string_view boundsForRange = "AXBoundsForRange"; // parameterised
} // namespace AXAttribute

// Screen space of the interface: origin top-left of the primary display, y downward.
struct AXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const AXPoint&) const = default;
};
struct AXRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const AXRect&) const = default;
};
// A text range in characters.
struct AXRange {
    long location = 0;
    long length = 0;
    bool operator==(const AXRange&) const = default;
};

// An opaque handle to a UI element of any process; each backend derives its own.
class AXUIElement {
public:
    virtual ~AXUIElement() = default;
};
using AXUIElementRef = std::shared_ptr<const AXUIElement>;

// A value copied out of the interface.
using AXValue = std::variant<std::string, bool, long, AXUIElementRef, AXPoint, AXRect, AXRange>;

struct AXCopyResult {
    int error = AXError::success;
    std::optional<AXValue> value; // may be absent even on success
};

// The value types of `AXValueGetValue`.
enum class AXValueType { cgPoint = 1, cgSize = 2, cgRect = 3, cfRange = 4 };

std::optional<AXPoint> axValueGetPoint(const AXValue& value);
std::optional<AXRect> axValueGetRect(const AXValue& value);
std::optional<AXRange> axValueGetRange(const AXValue& value);
// The value when it is a string; nothing for any other type.
std::optional<std::string> axValueGetString(const AXValue& value);

// The platform's accessibility interface: the trust flag and copies of element attributes.
// Main thread only. Every call returns within a bounded time: an application that does not
// answer gives `AXError::cannotComplete`.
class AccessibilityAPI {
public:
    virtual ~AccessibilityAPI() = default;
    // Whether this process may use the interface. With `prompt`, the platform is asked to let
    // it (the user has just agreed in the system's own alert).
    virtual bool isProcessTrusted(bool prompt) = 0;
    // The root of system-wide focus queries.
    virtual AXUIElementRef createSystemWide() = 0;
    virtual AXCopyResult copyAttributeValue(const AXUIElementRef& element, std::string_view attribute) = 0;
    virtual AXCopyResult copyParameterizedAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                                         const AXValue& parameter) = 0;
};

// The probe shared by the hotkey monitor, the accessibility helper and the permission monitor:
// the interface works when the focused application can be asked for, with or without an answer.
bool accessibilityProbeWorks(AccessibilityAPI& api);

} // namespace jotwing
