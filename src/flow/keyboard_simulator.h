#pragma once

#include "platform/keyboard_events.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jotwing {

// The edit that turns the text already typed into a new one: erase `deleteCount` characters,
// then type `textToType`.
struct KeyboardEdit {
    long deleteCount = 0;
    std::string textToType;
    bool operator==(const KeyboardEdit&) const = default;
};

// How a run of key strokes ended.
struct TypingOutcome {
    KeyEventStatus status = KeyEventStatus::posted;
    std::size_t posted = 0;  // characters (or backspaces) posted
    std::size_t dropped = 0; // left out because the run stopped
    bool operator==(const TypingOutcome&) const = default;
};

// Puts text into whatever has the keyboard focus by synthetic key strokes. Characters are
// extended grapheme clusters; two characters are equal when canonically equivalent.
// `deleteCharacters` and `typeText` block for the whole run (about `interKeyDelay` per key
// stroke): call them from one background thread at a time, never from the main thread.
class KeyboardSimulator {
public:
    struct Key {
        std::uint16_t keyCode;
        bool needsShift;
    };
    static constexpr std::uint16_t deleteKey = 51; // erases backwards
    static constexpr std::uint16_t shiftKey = 56;

    // The US ANSI keys of the 97 characters typed through their key rather than as text.
    static const std::unordered_map<std::string, Key>& keyCodeMap();

    explicit KeyboardSimulator(KeyboardEvents& events, std::uint32_t delayMicroseconds = 2000)
        : interKeyDelay(delayMicroseconds), events_(events) {}

    // Keeps the longest common prefix, erases the rest of the old text, types the rest of the new.
    static KeyboardEdit calculateDiff(std::string_view oldText, std::string_view newText);

    // The number of user-perceived characters of `text`.
    static std::size_t characterCount(std::string_view text);

    // Nothing for a count of 0 or less.
    TypingOutcome deleteCharacters(long count);
    TypingOutcome typeText(std::string_view text);

    // The desktop's typing session, for as long as Flow Mode listens.
    KeyEventStatus openSession() { return events_.openSession(); }
    void closeSession() { events_.closeSession(); }

    // The code points one character (UTF-8) is typed as: a CR LF pair, a CR or a LF is one line
    // feed; other control characters than line feed and tab are left out, and listed in `leftOut`.
    static std::vector<char32_t> typedCodePoints(std::string_view character, std::vector<char32_t>* leftOut = nullptr);

    // The characters of `text` from the `from`th on (user-perceived characters).
    static std::string charactersFrom(std::string_view text, std::size_t from);

    // Key strokes go only to the window that has the focus now, until `unlockTarget`.
    KeyEventStatus lockTarget() { return events_.lockTarget(); }
    void unlockTarget() { events_.unlockTarget(); }

    const std::uint32_t interKeyDelay; // microseconds after every key stroke

private:
    KeyEventStatus typeCharacter(std::string_view character);
    void pause();

    KeyboardEvents& events_;
};

} // namespace jotwing
