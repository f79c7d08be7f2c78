/*
 * Converts between UTF-8 and ICU's UTF-16 strings and examines text by code point or grapheme
 * cluster. Splitting goes through UTF-16, because the break iterator works on ICU strings, while
 * the validity and blank checks decode the bytes in place and build no string.
 */
#include "base/utf8.h"

#include <cstdint>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace jotwing {

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::vector<std::string> graphemeClusters(std::string_view text) {
    std::vector<std::string> out;
    if (text.empty()) return out;
    const icu::UnicodeString u = fromUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        // Without break data, code points are the best characters there are.
        for (int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) out.push_back(toUtf8(u.tempSubString(i, u.moveIndex32(i, 1) - i)));
        return out;
    }
    it->setText(u);
    // Each boundary ends one cluster and starts the next. For "e", U+0301, "x" the boundaries are
    // 0, 2 and 3, which gives two clusters.
    for (int32_t start = it->first(), end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next())
        out.push_back(toUtf8(u.tempSubString(start, end - start)));
    return out;
}

std::size_t firstInvalidUtf8Byte(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int64_t>(text.size());
    for (std::int64_t i = 0; i < n;) {
        const std::int64_t start = i;
        UChar32 c;
        U8_NEXT(s, i, n, c);
        // U8_NEXT has already moved i on, so the saved start is returned: for the bytes 61 FF that
        // is 1.
        if (c < 0) return static_cast<std::size_t>(start);
    }
    return text.size();
}

bool isValidUtf8(std::string_view text) { return firstInvalidUtf8Byte(text) == text.size(); }

bool isBlank(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto n = static_cast<std::int64_t>(text.size());
    // Empty text skips the loop and counts as blank.
    for (std::int64_t i = 0; i < n;) {
        UChar32 c;
        U8_NEXT(s, i, n, c);
        if (c < 0 || !u_isUWhiteSpace(c)) return false;
    }
    return true;
}

} // namespace jotwing
