#pragma once

#include "platform/accessibility_api.h"

#include <map>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// One element of the fake tree: its attributes, each an error code and an optional value.
struct FakeElement final : AXUIElement {
    std::string name; // for test messages only
    std::map<std::string, AXCopyResult, std::less<>> attributes;
    // "AXBoundsForRange" answers, looked up by the range asked for; `anyRange` when none matches.
    std::map<std::pair<long, long>, AXCopyResult> boundsForRange;
    std::optional<AXCopyResult> anyRange;

    explicit FakeElement(std::string n = {}) : name(std::move(n)) {}
    FakeElement& set(std::string_view attribute, AXValue value) {
        attributes[std::string(attribute)] = AXCopyResult{AXError::success, std::move(value)};
        return *this;
    }
    FakeElement& fail(std::string_view attribute, int error) {
        attributes[std::string(attribute)] = AXCopyResult{error, std::nullopt};
        return *this;
    }
};

// An accessibility interface over an element tree built by the test. Attributes that were never
// set answer `AXError::noValue`. Counts every call, so tests can see fresh lookups.
class FakeAccessibilityAPI final : public AccessibilityAPI {
public:
    FakeAccessibilityAPI() { systemWide->name = "system-wide"; }

    bool trusted = false;
    std::vector<bool> trustCalls; // the prompt flag of each call
    // Runs at a call with the prompt, before it answers (the real one switches the bus on).
    std::function<void()> onPrompt;
    std::shared_ptr<FakeElement> systemWide = std::make_shared<FakeElement>();
    int copyCalls = 0;

    // A new element, not yet reachable from the system-wide element.
    std::shared_ptr<FakeElement> element(std::string name = {}) { return std::make_shared<FakeElement>(std::move(name)); }
    // Makes `e` the focused element (success with a value).
    void focus(const std::shared_ptr<FakeElement>& e) {
        systemWide->set(AXAttribute::focusedUIElement, AXUIElementRef(e));
    }
    // The probe's answer: the code of "AXFocusedApplication" on the system-wide element.
    void setProbe(int error) {
        if (error == AXError::success)
            systemWide->set(AXAttribute::focusedApplication, AXUIElementRef(element("app")));
        else
            systemWide->fail(AXAttribute::focusedApplication, error);
    }

    bool isProcessTrusted(bool prompt) override {
        trustCalls.push_back(prompt);
        if (prompt && onPrompt) onPrompt();
        return trusted;
    }
    AXUIElementRef createSystemWide() override { return systemWide; }
    AXCopyResult copyAttributeValue(const AXUIElementRef& element, std::string_view attribute) override {
        ++copyCalls;
        const auto* e = dynamic_cast<const FakeElement*>(element.get());
        if (!e) return {AXError::invalidUIElement, std::nullopt};
        const auto it = e->attributes.find(attribute);
        if (it == e->attributes.end()) return {AXError::noValue, std::nullopt};
        return it->second;
    }
    AXCopyResult copyParameterizedAttributeValue(const AXUIElementRef& element, std::string_view attribute,
                                                 const AXValue& parameter) override {
        ++copyCalls;
        const auto* e = dynamic_cast<const FakeElement*>(element.get());
        if (!e) return {AXError::invalidUIElement, std::nullopt};
        if (attribute != AXAttribute::boundsForRange) return {AXError::attributeUnsupported, std::nullopt};
        const auto range = axValueGetRange(parameter);
        if (!range) return {AXError::illegalArgument, std::nullopt};
        const auto it = e->boundsForRange.find({range->location, range->length});
        if (it != e->boundsForRange.end()) return it->second;
        if (e->anyRange) return *e->anyRange;
        return {AXError::noValue, std::nullopt};
    }
};

} // namespace jotwing::test
