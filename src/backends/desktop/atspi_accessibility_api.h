#pragma once

#include "base/log.h"
#include "platform/accessibility_api.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace jotwing {

// The accessibility interface over AT-SPI, spoken directly over D-Bus on a thread of its own with
// its own GLib main context: the main thread never waits for another application. That thread
// follows the keyboard focus through "object:state-changed:focused" events (a tree walk only at
// start, after a reconnection, and at most once a second while asked about a focus it does not
// know), ignoring this process's own elements, and keeps a snapshot of
// the focused element: its role in the interface's names, its caret, its geometry. Every call
// here answers from that snapshot at once, and asks the thread to refresh it, so a caret that
// moved is seen by the next question. An application that does not answer within
// `callTimeout` gives `AXError::cannotComplete` (logged); an unreachable accessibility bus gives
// `cannotComplete` to every question, and a disabled one (`org.a11y.Status` `IsEnabled` false)
// `apiDisabled`.
//
// Trust is `IsEnabled`; asking with `prompt` switches it on (the user has just agreed in our own
// alert) and waits, at most `callTimeout`, for the bus to take it. Applications show their
// elements from then on, also those that were already open, and the focus is looked for afresh.
//
// Roles: an element with the Text interface that is editable is "AXTextField" (single line) or
// "AXTextArea" (multi-line), a terminal's text is "AXTextArea", password text is "AXTextField"
// with the subrole "AXSecureTextField", an editable combo box is "AXComboBox", an editable web
// document "AXWebArea"; anything else gets its natural name ("AXButton", "AXStaticText", ...).
// Caret: "AXSelectedTextRange" is the first selection, or the caret with length 0;
// "AXBoundsForRange" answers for that range only: the selection's box, the left edge of the
// character after the caret, the right edge of the last character when the caret is at the end,
// and the element's own box when the text is empty.
// Main thread only (it may be made and used on any one thread).
class AtspiAccessibilityAPI final : public AccessibilityAPI {
public:
    struct Options {
        std::chrono::milliseconds callTimeout{1000};
        // How long construction waits for the bus's first answer about trust.
        std::chrono::milliseconds startWait{1000};
        std::chrono::milliseconds reconnectInterval{5000};
    };

    explicit AtspiAccessibilityAPI(Log& log) : AtspiAccessibilityAPI(log, Options{}) {}
    AtspiAccessibilityAPI(Log& log, Options options);
    ~AtspiAccessibilityAPI() override;
    AtspiAccessibilityAPI(const AtspiAccessibilityAPI&) = delete;
    AtspiAccessibilityAPI& operator=(const AtspiAccessibilityAPI&) = delete;

    bool isProcessTrusted(bool prompt) override;
    AXUIElementRef createSystemWide() override;
    AXCopyResult copyAttributeValue(const AXUIElementRef& element, std::string_view attribute) override;
    AXCopyResult copyParameterizedAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                                 const AXValue& parameter) override;

    // The interface's role for an AT-SPI role, state set and whether the element has the Text
    // interface.
    static std::string roleFor(std::uint32_t atspiRole, std::uint64_t states, bool hasText);

    // For tests: waits until the thread has handled what reached it so far and refreshed the
    // focused element; false when it did not within `timeout`.
    bool settle(std::chrono::milliseconds timeout);

    class Worker;

private:
    std::shared_ptr<Worker> worker_;
};

} // namespace jotwing
