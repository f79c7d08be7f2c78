#pragma once

#include <string>
#include <utility>
#include <vector>

namespace jotwing {

// What saving one capture achieved: whether it reached at least one of the places it was meant
// for, and each step that failed on the way, with its reason, in the order they failed. The steps
// log their own lines as before; this is for a caller that must answer for the save (a command).
struct SaveOutcome {
    bool stored = false;
    std::vector<std::string> failures;

    static SaveOutcome success() { return {true, {}}; }
    static SaveOutcome failure(std::string why) { return {false, {std::move(why)}}; }

    // Folds in the outcome of a further step.
    void add(SaveOutcome step) {
        stored = stored || step.stored;
        for (auto& f : step.failures) failures.push_back(std::move(f));
    }
};

} // namespace jotwing
