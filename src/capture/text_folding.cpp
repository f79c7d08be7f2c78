/*
 * Lower-cases text while remembering where each resulting unit came from, and trims blanks from
 * both ends of a text. Pure ASCII takes a fast path that leaves the origin table empty, since its
 * offsets do not move.
 */
#include "capture/text_folding.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

namespace jotwing {

FoldedText foldCase(const icu::UnicodeString& text) {
    FoldedText folded;
    const int32_t n = text.length();
    const char16_t* units = text.getBuffer();
    bool ascii = true;
    for (int32_t i = 0; i < n && ascii; ++i) ascii = units[i] < 0x80;
    if (ascii) {
        char16_t* out = folded.lower.getBuffer(n);
        for (int32_t i = 0; i < n; ++i) {
            const char16_t c = units[i];
            out[i] = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
        }
        // getBuffer(n) left the string open for writing; it is unusable until this call sets its
        // length.
        folded.lower.releaseBuffer(n);
        return folded;
    }
    // One code point at a time, so every unit of the result knows where it came from.
    folded.origin.reserve(static_cast<std::size_t>(n) + 1);
    int32_t i = 0;
    while (i < n) {
        const int32_t start = i;
        UChar32 c;
        U16_NEXT(units, i, n, c);
        UChar in[2];
        int32_t inLen = 0;
        U16_APPEND_UNSAFE(in, inLen, c);
        UChar out[8];
        UErrorCode status = U_ZERO_ERROR;
        int32_t outLen = u_strToLower(out, 8, in, inLen, "", &status);
        // On failure the code point is kept unchanged, so the text and its origin table still grow
        // together.
        if (U_FAILURE(status) || outLen > 8) {
            outLen = inLen;
            for (int32_t k = 0; k < inLen; ++k) out[k] = in[k];
        }
        folded.lower.append(out, outLen);
        // For "İ" at offset 0 of a one-unit text, both resulting units record 0, and the closing
        // entry below makes the table 0, 0, 1.
        for (int32_t k = 0; k < outLen; ++k) folded.origin.push_back(start);
    }
    folded.origin.push_back(n);
    return folded;
}

icu::UnicodeString trimHorizontal(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end) {
        const UChar32 c = text.char32At(start);
        if (!u_isblank(c)) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        // On the second half of a surrogate pair, char32At gives the whole code point, so end
        // steps back over both units.
        const UChar32 c = text.char32At(end - 1);
        if (!u_isblank(c)) break;
        end -= U16_LENGTH(c);
    }
    return icu::UnicodeString(text, start, end - start);
}

} // namespace jotwing
