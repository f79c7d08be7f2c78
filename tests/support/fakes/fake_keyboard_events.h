#pragma once

#include "flow/keyboard_simulator.h"
#include "platform/keyboard_events.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace jotwing::test {

// Records every call ("open", "close", "begin", "end", "lock", "unlock", "down 56", "up 0",
// "text ë", "pause 2000") and keeps the text a plain text field would hold after them: backspaces erase one
// character, keys type their US character. `failFrom` makes a key stroke (a key down or a text)
// answer a status instead, from that stroke on; `beginStatus` does the same for run starts.
class FakeKeyboardEvents final : public KeyboardEvents {
public:
    bool available() const override { return isAvailable; }
    std::string unavailableReason() const override { return reason; }

    KeyEventStatus openSession() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("open");
        if (openStatus == KeyEventStatus::posted) ++sessions_;
        return openStatus;
    }
    void closeSession() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("close");
        sessions_ = 0;
    }
    KeyEventStatus lockTarget() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("lock");
        ++locks_;
        return lockStatus;
    }
    void unlockTarget() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("unlock");
        --locks_;
    }
    KeyEventStatus beginRun() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("begin");
        return beginStatus;
    }
    void endRun() override {
        std::lock_guard lock(mutex_);
        calls_.push_back("end");
    }
    void expectText(std::string_view text) override {
        std::lock_guard lock(mutex_);
        expected_.emplace_back(text);
    }
    KeyEventStatus postKey(std::uint16_t virtualKey, bool keyDown) override {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::string(keyDown ? "down " : "up ") + std::to_string(virtualKey));
        if (virtualKey == KeyboardSimulator::shiftKey) {
            shift_ = keyDown;
            return KeyEventStatus::posted;
        }
        if (!keyDown) return KeyEventStatus::posted;
        if (auto failed = strokeFails()) return *failed;
        if (virtualKey == KeyboardSimulator::deleteKey) {
            erase();
            return KeyEventStatus::posted;
        }
        for (const auto& [character, key] : KeyboardSimulator::keyCodeMap())
            if (key.keyCode == virtualKey && key.needsShift == shift_) field_.push_back(character);
        return KeyEventStatus::posted;
    }
    KeyEventStatus postText(std::string_view character) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("text " + std::string(character));
        if (auto failed = strokeFails()) return *failed;
        field_.emplace_back(character);
        return KeyEventStatus::posted;
    }
    void pause(std::chrono::microseconds interval) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("pause " + std::to_string(interval.count()));
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    void clearCalls() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    std::string field() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& c : field_) out += c;
        return out;
    }
    // The texts announced by `expectText`, in order (not among `calls`).
    std::vector<std::string> expectedTexts() const {
        std::lock_guard lock(mutex_);
        return expected_;
    }
    int locks() const {
        std::lock_guard lock(mutex_);
        return locks_;
    }
    // Open sessions: 1 between a successful `openSession` and `closeSession`.
    int sessions() const {
        std::lock_guard lock(mutex_);
        return sessions_;
    }

    bool isAvailable = true;
    KeyEventStatus openStatus = KeyEventStatus::posted;
    std::string reason = "it needs a keyboard the test allows";
    KeyEventStatus lockStatus = KeyEventStatus::posted;
    KeyEventStatus beginStatus = KeyEventStatus::posted;
    std::optional<std::size_t> failFrom; // the first failing key stroke, counted from 0
    KeyEventStatus failure = KeyEventStatus::focusChanged;

private:
    std::optional<KeyEventStatus> strokeFails() {
        const std::size_t stroke = strokes_++;
        if (failFrom && stroke >= *failFrom) return failure;
        return std::nullopt;
    }
    void erase() {
        if (!field_.empty()) field_.pop_back();
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::string> expected_;
    std::vector<std::string> field_; // one entry per character the field holds
    std::size_t strokes_ = 0;
    bool shift_ = false;
    int locks_ = 0;
    int sessions_ = 0;
};

} // namespace jotwing::test
