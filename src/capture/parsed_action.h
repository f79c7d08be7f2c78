#pragma once

#include "base/time.h"

#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

class CalendarContext;

enum class ActionType { note, reminder };

// The case name, as log lines show it: "note" or "reminder".
std::string_view toString(ActionType type);

// What the parser makes of one utterance and the capture engine carries out.
struct ParsedAction {
    ActionType type = ActionType::note;
    std::string title;
    std::string body;
    std::optional<Instant> datetime;
    bool needsScreenshot = false;
    std::optional<std::string> screenshotPath;
    double confidence = 0.5;
    // Whether `datetime` carries a time of day (it does unless said otherwise). Without one it
    // names a day (its start, 00:00), and the reminder is notified at the morning hour of the
    // settings. Meaningless without `datetime`.
    bool hasTimeOfDay = true;

    // Every field but `confidence`; texts by Unicode canonical equivalence, dates by instant
    // and whether they carry a time of day.
    friend bool operator==(const ParsedAction& a, const ParsedAction& b);

    // The one-line text of the capture window's pill, in the context's locale, zone and
    // calendar, relative to `now`.
    std::string displayText(const CalendarContext& calendar, Instant now) const;
};

// Unicode canonical equivalence of two UTF-8 texts (invalid sequences compare as U+FFFD).
bool canonicallyEqual(std::string_view a, std::string_view b);

} // namespace jotwing
