/*
 * Puts the misses of a save into words.
 */
#include "stores/save_outcome.h"

namespace jotwing {

std::string_view missedPlaceText(SavePlace place) {
    // There is no default label, so compilers can warn when a new SavePlace has no text; the
    // return after the switch covers values outside the enumeration.
    switch (place) {
    case SavePlace::noteStore: return "not saved to the local note store";
    case SavePlace::dailyLog: return "not added to today's daily log";
    case SavePlace::notesFolder: return "not written to the notes folder";
    case SavePlace::reminderStore: return "not saved to the reminder store";
    case SavePlace::screenshot: return "the screenshot could not be taken";
    }
    return "not saved";
}

// Keeps the order of misses. Empty parts drop out with their punctuation: without where, the text
// is "not saved to the reminder store: disk is full".
std::vector<std::string> SaveOutcome::failures() const {
    std::vector<std::string> out;
    for (const SaveMiss& miss : misses)
        out.push_back(std::string(missedPlaceText(miss.place)) + (miss.where.empty() ? "" : " (" + miss.where + ")") +
                      (miss.why.empty() ? "" : ": " + miss.why));
    return out;
}

} // namespace jotwing
