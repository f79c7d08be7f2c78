#pragma once

#include "platform/desktop_shortcut_mechanism.h"

#include <string>
#include <utility>
#include <vector>

namespace jotwing::test {

// A desktop's way of registering shortcuts that the test answers: it keeps each bind's
// shortcuts and callback; `answer` completes the oldest unanswered bind, `press` fires a
// shortcut as the desktop would.
class FakeShortcutMechanism final : public DesktopShortcutMechanism {
public:
    explicit FakeShortcutMechanism(std::string name, bool applies = true) : name_(std::move(name)), applies_(applies) {}

    std::string_view name() const override { return name_; }
    bool applies() const override { return applies_; }
    void bind(std::vector<DesktopShortcut> shortcuts, BindDone done) override {
        binds.push_back(shortcuts);
        pending_.push_back(std::move(done));
    }
    void setActivationHandler(Activated handler) override { handler_ = std::move(handler); }
    bool canConfigure() const override { return configurable; }
    void configure() override { ++configured; }

    // Success assigning every shortcut of the latest bind, each shown as `trigger` (its id
    // when empty).
    static ShortcutBinding assigningAll(const std::vector<DesktopShortcut>& shortcuts, const std::string& trigger = {}) {
        ShortcutBinding binding{true, {}, {}};
        for (const auto& s : shortcuts)
            binding.assigned.push_back({s.id, trigger.empty() ? s.id : trigger, s.keyCode, s.modifierFlags, HotKeyError::none});
        return binding;
    }
    bool answer(ShortcutBinding binding) {
        if (pending_.empty()) return false;
        auto done = std::move(pending_.front());
        pending_.erase(pending_.begin());
        done(std::move(binding));
        return true;
    }
    bool answerAssigningAll(const std::string& trigger = {}) { return answer(assigningAll(binds.back(), trigger)); }
    void press(const std::string& id, std::optional<std::string> token = std::nullopt) {
        if (handler_) handler_(id, token);
    }
    std::size_t unanswered() const { return pending_.size(); }

    std::vector<std::vector<DesktopShortcut>> binds;
    bool configurable = false;
    int configured = 0;

private:
    std::string name_;
    bool applies_;
    std::vector<BindDone> pending_;
    Activated handler_;
};

} // namespace jotwing::test
