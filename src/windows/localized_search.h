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

    std::u16string key(std::string_view text) const;
    // Whether the text of `textKey` contains the query of `queryKey`; an empty query is in every text.
    static bool contains(std::u16string_view textKey, std::u16string_view queryKey);
    // Whether every text that contains `narrower` also contains `broader`, so that a search for
    // `narrower` may look only among the results for `broader` (typing on in the search field).
    static bool narrows(std::u16string_view narrower, std::u16string_view broader);

private:
    bool turkic_ = false;
};

} // namespace jotwing
