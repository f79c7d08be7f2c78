/*
 * A small value type for the phase Flow Mode is in, with a text that matters only for errors.
 * Values come from the named factories, which leave the message empty for the other phases, and
 * there are no setters, so a change of phase means assigning a whole new value.
 */
#pragma once

#include <string>
#include <utility>

namespace jotwing {

// Where Flow Mode is. Only `error` carries a message.
class FlowModeState {
public:
    enum class Case { idle, activating, listening, error };

    // Equal to `idle()`: the same case and an empty message.
    FlowModeState() = default;
    static FlowModeState idle() { return FlowModeState(Case::idle, {}); }
    static FlowModeState activating() { return FlowModeState(Case::activating, {}); }
    static FlowModeState listening() { return FlowModeState(Case::listening, {}); }
    static FlowModeState error(std::string message) { return FlowModeState(Case::error, std::move(message)); }

    Case kind() const { return case_; }
    const std::string& message() const { return message_; }
    bool is(Case c) const { return case_ == c; }

    // For log lines only.
    std::string description() const {
        switch (case_) {
        case Case::idle: return "Idle";
        case Case::activating: return "Activating...";
        case Case::listening: return "Listening";
        case Case::error: return "Error: " + message_;
        }
        return {};
    }

    // The message counts too, so two errors with different texts are different states.
    bool operator==(const FlowModeState&) const = default;

private:
    FlowModeState(Case c, std::string message) : case_(c), message_(std::move(message)) {}
    Case case_ = Case::idle;
    std::string message_;
};

} // namespace jotwing
