#pragma once

#include <string>
#include <string_view>

#include <unicode/locid.h>

namespace jotwing {

// Localised, case-insensitive, diacritic-sensitive containment, as a search field expects it:
// "MILK" finds "milk", "STRASSE" finds "Straße", but "cafe" does not find "café" nor the reverse.
// Texts and queries are compared through a key made once per text: Unicode full case folding
// (with the Turkic dotted and dotless i in Turkish and Azerbaijani locales) between two canonical
// compositions, so canonically equivalent spellings match. A match may not end
// inside a character: one followed by a combining mark does not count.
// Immutable; every method may be called from any thread.
class LocalizedSearch {
public:
    explicit LocalizedSearch(const icu::Locale& locale);

    // The key of a UTF-8 text, in UTF-8 (a valid UTF-8 key only matches at character starts).
    std::string key(std::string_view text) const;
    // Whether the text of `textKey` contains the query of `queryKey`; an empty query is in every text.
    static bool contains(std::string_view textKey, std::string_view queryKey);
    // The offset of the first match at or after `from`, or npos.
    static std::size_t find(std::string_view textKey, std::string_view queryKey, std::size_t from = 0);
    // Whether every text that contains `narrower` also contains `broader`, so that a search for
    // `narrower` may look only among the results for `broader` (typing on in the search field).
    static bool narrows(std::string_view narrower, std::string_view broader);

private:
    bool turkic_ = false;
};

} // namespace jotwing
