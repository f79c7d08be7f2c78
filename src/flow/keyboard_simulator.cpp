/*
 * Works out the edit between two texts and carries it out as key strokes, counting in grapheme
 * clusters so that delete counts, typed characters and outcomes share one unit. calculateDiff
 * gives a count for deleteCharacters and a text for typeText, to be run in that order, since the
 * new text continues from the end of the common prefix. Both runs put their strokes between
 * beginRun and endRun, stop at the first status other than posted and report what was left out.
 * typeText hands each character to typeCharacter, which presses a mapped key or posts the
 * character as text.
 */
#include "flow/keyboard_simulator.h"

#include "base/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/utf8.h>

#include <vector>

namespace jotwing {

namespace {

// Canonically equivalent characters have the same canonical decomposition.
bool equivalent(const std::string& a, const std::string& b) {
    if (a == b) return true;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // Without the normalizer the two count as different, which at worst erases and retypes text
    // that was equal.
    if (U_FAILURE(status)) return false;
    const icu::UnicodeString da = nfd->normalize(fromUtf8(a), status);
    const icu::UnicodeString db = nfd->normalize(fromUtf8(b), status);
    return U_SUCCESS(status) && da == db;
}

} // namespace

const std::unordered_map<std::string, KeyboardSimulator::Key>& KeyboardSimulator::keyCodeMap() {
    static const std::unordered_map<std::string, Key> map = [] {
        std::unordered_map<std::string, Key> m;
        // Pairs characters with codes by position, so both need the same length and order: '!'
        // comes first in its string and takes 18, the code '1' has among the digits, but with
        // Shift.
        const auto add = [&m](std::string_view chars, std::initializer_list<std::uint16_t> codes, bool shift) {
            auto code = codes.begin();
            for (const char c : chars) m.emplace(std::string(1, c), Key{*code++, shift});
        };
        const std::initializer_list<std::uint16_t> letters = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                                              45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};
        add("abcdefghijklmnopqrstuvwxyz", letters, false);
        add("ABCDEFGHIJKLMNOPQRSTUVWXYZ", letters, true);
        add("0123456789", {29, 18, 19, 20, 21, 23, 22, 26, 28, 25}, false);
        add("!@#$%^&*()", {18, 19, 20, 21, 23, 22, 26, 28, 25, 29}, true);
        add(" \n\t", {49, 36, 48}, false);
        const std::initializer_list<std::uint16_t> punctuation = {47, 43, 44, 41, 39, 33, 30, 42, 27, 24, 50};
        add(".,/;'[]\\-=`", punctuation, false);
        add("><?:\"{}|_+~", punctuation, true);
        return m;
    }();
    return map;
}

KeyboardEdit KeyboardSimulator::calculateDiff(std::string_view oldText, std::string_view newText) {
    const auto oldChars = graphemeClusters(oldText);
    const auto newChars = graphemeClusters(newText);
    std::size_t prefix = 0;
    // The first difference ends the prefix even where later characters match again, because
    // erasing works backwards from the end: "hello wrld" to "hello world" keeps 7 characters,
    // erases 3 and types "orld".
    while (prefix < oldChars.size() && prefix < newChars.size() && equivalent(oldChars[prefix], newChars[prefix]))
        ++prefix;
    KeyboardEdit edit;
    edit.deleteCount = static_cast<long>(oldChars.size() - prefix);
    for (std::size_t i = prefix; i < newChars.size(); ++i) edit.textToType += newChars[i];
    return edit;
}

std::size_t KeyboardSimulator::characterCount(std::string_view text) { return graphemeClusters(text).size(); }

std::vector<char32_t> KeyboardSimulator::typedCodePoints(std::string_view character, std::vector<char32_t>* leftOut) {
    std::vector<char32_t> out;
    const auto* s = reinterpret_cast<const std::uint8_t*>(character.data());
    const auto n = static_cast<std::int32_t>(character.size());
    bool afterCarriageReturn = false;
    for (std::int32_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // A malformed sequence is typed as U+FFFD rather than dropped.
        if (c < 0) c = 0xFFFD;
        // Worked out before the flag is set anew: CR LF LF gives two line feeds, one for the pair
        // and one for the LF after it.
        const bool lineFeedOfPair = c == '\n' && afterCarriageReturn;
        afterCarriageReturn = c == '\r';
        if (lineFeedOfPair) continue;
        if (c == '\r' || c == '\n') out.push_back(U'\n');
        else if (c == '\t') out.push_back(U'\t');
        else if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
            if (leftOut) leftOut->push_back(static_cast<char32_t>(c));
        } else out.push_back(static_cast<char32_t>(c));
    }
    return out;
}

std::string KeyboardSimulator::charactersFrom(std::string_view text, std::size_t from) {
    const auto chars = graphemeClusters(text);
    std::string out;
    for (std::size_t i = from; i < chars.size(); ++i) out += chars[i];
    return out;
}

void KeyboardSimulator::pause() { events_.pause(std::chrono::microseconds(interKeyDelay)); }

TypingOutcome KeyboardSimulator::deleteCharacters(long count) {
    if (count <= 0) return {};
    const auto total = static_cast<std::size_t>(count);
    TypingOutcome outcome;
    outcome.status = events_.beginRun();
    // If beginRun fails, nothing is posted and the whole count is dropped. With a count of 3 and a
    // failed second release, posted is 2 and dropped is 1.
    while (outcome.status == KeyEventStatus::posted && outcome.posted < total) {
        outcome.status = events_.postKey(deleteKey, true);
        if (outcome.status != KeyEventStatus::posted) break;
        outcome.status = events_.postKey(deleteKey, false);
        ++outcome.posted; // the key went down: the character is gone whatever became of its release
        pause();
    }
    events_.endRun();
    outcome.dropped = total - outcome.posted;
    return outcome;
}

KeyEventStatus KeyboardSimulator::typeCharacter(std::string_view character) {
    const auto& map = keyCodeMap();
    const auto it = map.find(std::string(character));
    // The whole cluster has to match: a letter with a combining accent, or a CR LF pair, is not in
    // the map and goes as text.
    if (it == map.end()) return events_.postText(character);
    const Key key = it->second;
    if (key.needsShift) {
        if (const auto s = events_.postKey(shiftKey, true); s != KeyEventStatus::posted) return s;
    }
    auto status = events_.postKey(key.keyCode, true);
    if (status == KeyEventStatus::posted) status = events_.postKey(key.keyCode, false);
    if (key.needsShift) {
        // Released even when the key failed, so that no Shift stays held.
        const auto s = events_.postKey(shiftKey, false);
        if (status == KeyEventStatus::posted) status = s;
    }
    return status;
}

TypingOutcome KeyboardSimulator::typeText(std::string_view text) {
    const auto chars = graphemeClusters(text);
    if (chars.empty()) return {};
    TypingOutcome outcome;
    events_.expectText(text);
    outcome.status = events_.beginRun();
    for (const auto& c : chars) {
        if (outcome.status != KeyEventStatus::posted) break;
        outcome.status = typeCharacter(c);
        if (outcome.status != KeyEventStatus::posted) break;
        ++outcome.posted;
        pause();
    }
    events_.endRun();
    outcome.dropped = chars.size() - outcome.posted;
    return outcome;
}

} // namespace jotwing
