#include "windows/localized_search.h"

#include "platform/utf8.h"

#include <cstring>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace jotwing {

namespace {

// Combining marks and spacing marks belong to the character before them.
bool continuesCharacter(UChar32 c) {
    const auto gcb = static_cast<UGraphemeClusterBreak>(u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK));
    return gcb == U_GCB_EXTEND || gcb == U_GCB_SPACING_MARK;
}

bool isAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

UChar32 codePointAt(std::u16string_view s, std::size_t at) {
    UChar32 c;
    U16_GET(s.data(), 0, at, s.size(), c);
    return c;
}

} // namespace

LocalizedSearch::LocalizedSearch(const icu::Locale& locale) {
    const char* language = locale.getLanguage();
    turkic_ = std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0;
}

std::u16string LocalizedSearch::key(std::string_view text) const {
    if (isAscii(text)) {
        // ASCII folds to ASCII (and 'I' to the dotless i in Turkic): nothing to normalise.
        std::u16string out(text.size(), u'\0');
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c >= 'A' && c <= 'Z') out[i] = (turkic_ && c == 'I') ? u'\u0131' : static_cast<char16_t>(c - 'A' + 'a');
            else out[i] = static_cast<char16_t>(c);
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return {};
    // Composed before folding, so that a Turkish İ written as I + dot above folds to i.
    icu::UnicodeString s = nfc->normalize(fromUtf8(text), status);
    s.foldCase(turkic_ ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
    s = nfc->normalize(s, status);
    if (U_FAILURE(status)) return {};
    return std::u16string(s.getBuffer(), static_cast<std::size_t>(s.length()));
}

bool LocalizedSearch::contains(std::u16string_view textKey, std::u16string_view queryKey) {
    if (queryKey.empty()) return true;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = textKey.find(queryKey, from);
        if (at == std::u16string_view::npos) return false;
        const std::size_t end = at + queryKey.size();
        if (end == textKey.size() || !continuesCharacter(codePointAt(textKey, end))) return true;
        from = at + 1;
    }
}

bool LocalizedSearch::narrows(std::u16string_view narrower, std::u16string_view broader) {
    if (broader.empty()) return true;
    if (!narrower.starts_with(broader)) return false;
    if (narrower.size() == broader.size()) return true;
    // "q" does not find "q̃", so "q̃" may not be looked for among the results for "q".
    return !continuesCharacter(codePointAt(narrower, broader.size()));
}

} // namespace jotwing
