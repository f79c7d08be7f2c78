#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jotwing {

// The places a capture is saved to. The screenshot is not one of them: it only goes with a note.
enum class SavePlace { noteStore, dailyLog, notesFolder, reminderStore, screenshot };

// One place a save did not reach, and why; `where` names the file or folder when it helps.
struct SaveMiss {
    SavePlace place;
    std::string why;
    std::string where = {};
    bool operator==(const SaveMiss&) const = default;
};

// What saving one capture achieved: the places it reached and those it missed, with the reason,
// in the order they were tried. The steps log their own lines as before; this is for a caller that
// must answer for the save (the capture window, a command).
struct SaveOutcome {
    bool stored = false; // at least one place holds the text
    std::vector<SavePlace> reached;
    std::vector<SaveMiss> misses;

    static SaveOutcome success(SavePlace place) { return {place != SavePlace::screenshot, {place}, {}}; }
    static SaveOutcome failure(SavePlace place, std::string why, std::string where = {}) {
        return {false, {}, {{place, std::move(why), std::move(where)}}};
    }
    // Nothing to save: no place was tried.
    static SaveOutcome nothing() { return {}; }

    // Folds in the outcome of a further step.
    void add(SaveOutcome step) {
        stored = stored || step.stored;
        for (SavePlace p : step.reached) reached.push_back(p);
        for (auto& m : step.misses) misses.push_back(std::move(m));
    }

    bool reachedPlace(SavePlace place) const { return std::find(reached.begin(), reached.end(), place) != reached.end(); }
    // Whether a place meant to hold the text was missed (a missing screenshot alone loses no text).
    bool missedText() const {
        return std::any_of(misses.begin(), misses.end(), [](const SaveMiss& m) { return m.place != SavePlace::screenshot; });
    }

    // Each miss as one sentence: "not saved to the local note store (/path): disk is full".
    std::vector<std::string> failures() const;
};

// The sentence that begins the description of a miss at `place`: "not saved to the local note store".
std::string_view missedPlaceText(SavePlace place);

} // namespace jotwing
