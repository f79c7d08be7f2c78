#include "windows/localized_search.h"

#include "base/utf8.h"

#include <cstring>

#include <string.h>

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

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

UChar32 codePointAt(std::string_view s, std::size_t at) {
    UChar32 c;
    U8_NEXT(s.data(), at, s.size(), c);
    return c;
}

} // namespace

LocalizedSearch::LocalizedSearch(const icu::Locale& locale) {
    const char* language = locale.getLanguage();
    turkic_ = std::strcmp(language, "tr") == 0 || std::strcmp(language, "az") == 0;
}

std::string LocalizedSearch::key(std::string_view text) const {
    if (isAscii(text)) {
        // ASCII folds to ASCII (and 'I' to the dotless i in Turkic): nothing to normalise.
        std::string out;
        out.reserve(text.size());
        for (const char c : text) {
            if (c >= 'A' && c <= 'Z') {
                if (turkic_ && c == 'I') out += "\u0131";
                else out += static_cast<char>(c - 'A' + 'a');
            } else {
                out += c;
            }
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
    return toUtf8(s);
}

std::size_t LocalizedSearch::find(std::string_view textKey, std::string_view queryKey, std::size_t from) {
    if (queryKey.empty()) return from <= textKey.size() ? from : std::string_view::npos;
    while (from < textKey.size()) {
        const void* hit = ::memmem(textKey.data() + from, textKey.size() - from, queryKey.data(), queryKey.size());
        if (!hit) return std::string_view::npos;
        const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - textKey.data());
        const std::size_t end = at + queryKey.size();
        if (end == textKey.size() || !continuesCharacter(codePointAt(textKey, end))) return at;
        from = at + 1;
    }
    return std::string_view::npos;
}

bool LocalizedSearch::contains(std::string_view textKey, std::string_view queryKey) {
    return find(textKey, queryKey) != std::string_view::npos;
}

bool LocalizedSearch::narrows(std::string_view narrower, std::string_view broader) {
    if (broader.empty()) return true;
    if (!narrower.starts_with(broader)) return false;
    if (narrower.size() == broader.size()) return true;
    // "q" does not find "q̃", so "q̃" may not be looked for among the results for "q".
    return !continuesCharacter(codePointAt(narrower, broader.size()));
}

} // namespace jotwing
