/*
 * Rewrites control characters in two ways, as escapes for a terminal and as visible symbols or
 * line breaks for a Markdown file. Both functions decode through forEachCodePoint, decide for each
 * code point what to append, and write unchanged ones back with appendCodePoint. Working on code
 * points rather than bytes matters for C1: a byte such as 0x9B may also be the tail of an ordinary
 * character.
 */
#include "base/visible_text.h"

#include <unicode/utf8.h>

namespace jotwing {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// `cp` is a scalar value (forEachCodePoint gives no surrogates and nothing above U+10FFFF).
void appendCodePoint(std::string& out, UChar32 cp) {
    uint8_t buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    // Does no bounds check; U8_MAX_LENGTH bytes are room for any scalar value.
    U8_APPEND_UNSAFE(buffer, length, cp);
    out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Calls `visit` with each code point of `text`; an ill-formed sequence comes as U+FFFD.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 cp;
        U8_NEXT(bytes, i, length, cp);
        visit(cp < 0 ? 0xFFFD : cp);
    }
}

bool isC1(UChar32 cp) { return cp >= 0x80 && cp <= 0x9F; }

} // namespace

std::string escapeForTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 cp) {
        switch (cp) {
        case 0x1B: out += "\\e"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += '\t'; return;
        default: break;
        }
        if (cp < 0x20 || cp == 0x7F) {
            // Two digits are enough for these codes: 0x07 gives "\x07".
            out += "\\x";
            out += kHex[cp >> 4];
            out += kHex[cp & 0xF];
        } else if (isC1(cp)) {
            out += "\\u00";
            out += kHex[cp >> 4];
            out += kHex[cp & 0xF];
        } else {
            appendCodePoint(out, cp);
        }
    });
    return out;
}

std::string withVisibleControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Lives outside the lambda to carry over between code points. In "a\r\nb" the CR writes the
    // line feed and sets it, so the LF writes nothing: "a\nb".
    bool afterCarriageReturn = false;
    forEachCodePoint(text, [&](UChar32 cp) {
        const bool wasCarriageReturn = afterCarriageReturn;
        afterCarriageReturn = cp == '\r';
        if (cp == '\r') {
            out += '\n';
        } else if (cp == '\n') {
            if (!wasCarriageReturn) out += '\n'; // "\r\n" is one line break
        } else if (cp == '\t') {
            out += '\t';
        } else if (cp < 0x20) {
            // The symbols follow the order of the codes: 0x1B gives U+241B.
            appendCodePoint(out, 0x2400 + cp);
        } else if (cp == 0x7F) {
            appendCodePoint(out, 0x2421);
        } else if (isC1(cp)) {
            appendCodePoint(out, 0xFFFD);
        } else {
            appendCodePoint(out, cp);
        }
    });
    return out;
}

} // namespace jotwing
