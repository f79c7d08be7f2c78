/*
 * Turns a parsed capture into text for the command line, either one readable line or a JSON
 * object, and runs a capture through the engine from text to stored result. saveCapture() sets the
 * transcript and the parsed action on the engine, saves, and puts the line from capturedLine() on
 * the output and failures on the error text.
 */
#include "app/capture_command.h"

#include "app/command_line.h"
#include "app/json_writer.h"
#include "base/utf8.h"

#include <cmath>
#include <memory>

#include <unicode/brkiter.h>

namespace jotwing {

namespace {

constexpr int32_t kShownCharacters = 100;

// The title on one line: line breaks and tabs become spaces; after kShownCharacters user-perceived
// characters the rest becomes "…".
std::string oneLine(std::string_view title) {
    icu::UnicodeString text = fromUtf8(title);
    // Each character is replaced by itself, so a carriage return with a line feed becomes two
    // spaces.
    for (const UChar breakChar : {u'\r', u'\n', u'\t', u'\u2028', u'\u2029', u'\u0085'})
        text.findAndReplace(icu::UnicodeString(breakChar), icu::UnicodeString(u' '));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        characters->setText(text);
        // next() gives the offset after the 100th character, or DONE when there are fewer. A title
        // of exactly 100 ends at text.length() and stays whole; one of 101 keeps 100 and gains the
        // "…". Cutting at this boundary never splits a combined character.
        const int32_t end = characters->next(kShownCharacters);
        if (end != icu::BreakIterator::DONE && end < text.length()) {
            text.truncate(end);
            text.append(u'\u2026');
        }
    }
    return toUtf8(text);
}

std::string stringOrNull(const std::optional<std::string>& value) {
    std::string out;
    if (!value) return "null";
    // A string that cannot be written becomes null as a whole; whatever was appended to the local
    // out is dropped.
    if (!appendJsonString(out, *value)) return "null";
    return out;
}

} // namespace

std::string capturedLine(const ParsedAction& action, const CalendarContext& calendar, Instant now) {
    std::string line = action.displayText(calendar, now);
    const std::string title = oneLine(action.title);
    if (!title.empty()) line += " \u2014 " + title;
    return line;
}

std::string parseAsJson(const ParsedAction& action, const CalendarContext& calendar, Instant now) {
    std::optional<std::string> datetime;
    if (action.datetime) datetime = calendar.formatFixed(*action.datetime, "yyyy-MM-dd'T'HH:mm:ssxxx");
    // The parser's confidence moves in tenths; the sum of tenths should print as one.
    const double confidence = std::round(action.confidence * 10.0) / 10.0;

    std::string out = "{";
    auto key = [&](std::string_view name) {
        if (out.size() > 1) out += ',';
        appendJsonString(out, name);
        out += ':';
    };
    key("type");
    appendJsonString(out, toString(action.type));
    key("title");
    out += stringOrNull(action.title);
    key("body");
    out += stringOrNull(action.body);
    key("datetime");
    out += stringOrNull(datetime);
    key("hasTimeOfDay");
    // Without a date there is no time of day, whatever the parser's flag says.
    appendJsonScalar(out, action.datetime.has_value() && action.hasTimeOfDay);
    key("needsScreenshot");
    appendJsonScalar(out, action.needsScreenshot);
    key("confidence");
    appendJsonScalar(out, confidence);
    key("displayText");
    out += stringOrNull(action.displayText(calendar, now));
    out += "}";
    return out;
}

CommandResult saveCapture(CaptureEngine& engine, std::string_view text, const CalendarContext& calendar,
                          const Clock& clock) {
    engine.transcript = std::string(text);
    engine.parsedAction = engine.parseTranscript(text);
    // Copied before saveAction(), so the printed line does not depend on what saving leaves in the
    // engine.
    const ParsedAction action = *engine.parsedAction.get();
    const SaveOutcome outcome = engine.saveAction();

    CommandResult result;
    // Failures alone do not decide the exit code: if the capture was stored they become warnings
    // beside the normal output, and only an unstored one sets kExitFailure.
    if (!outcome.stored) {
        result.exitCode = kExitFailure;
        for (const auto& failure : outcome.failures()) result.err += "jotwing: " + failure + "\n";
        result.err += "jotwing: nothing was saved\n";
        return result;
    }
    result.out = capturedLine(action, calendar, clock.now()) + "\n";
    for (const auto& failure : outcome.failures()) result.err += "jotwing: warning: " + failure + "\n";
    return result;
}

} // namespace jotwing
