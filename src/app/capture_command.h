#pragma once

#include "base/time.h"
#include "capture/capture_engine.h"
#include "capture/parsed_action.h"
#include "platform/calendar_context.h"
#include "platform/clock.h"

#include <string>
#include <string_view>

namespace jotwing {

// What a command prints and the status it ends with.
struct CommandResult {
    int exitCode = 0;
    std::string out; // for standard output
    std::string err; // for standard error: lines that begin with "jotwing: "
};

// The one line that says what a capture became: the capture window's pill text, then " — " and
// the title on one line, cut after 100 characters.
std::string capturedLine(const ParsedAction& action, const CalendarContext& calendar, Instant now);

// The parse as one JSON object on one line: type, title, body, datetime (ISO 8601 with the
// user's UTC offset, or null; the start of the day when it has no time of day), hasTimeOfDay,
// needsScreenshot, confidence, displayText.
std::string parseAsJson(const ParsedAction& action, const CalendarContext& calendar, Instant now);

// Saves `text` through `engine` as the capture window does when Return confirms a typed text (the
// screenshot, when asked for, is taken at once), and says what came of it.
CommandResult saveCapture(CaptureEngine& engine, std::string_view text, const CalendarContext& calendar,
                          const Clock& clock);

} // namespace jotwing
