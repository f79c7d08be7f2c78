#include "windows/localized_search.h"

#include <gtest/gtest.h>

namespace jotwing {
namespace {

struct SearchCase {
    const char* locale;
    const char* text;
    const char* query;
    bool found;
};

// Case-insensitive, diacritic-sensitive, canonically equivalent spellings alike.
const SearchCase kCases[] = {
    // Latin case.
    {"en_US", "Buy milk tomorrow", "MILK", true},
    {"en_US", "Buy milk tomorrow", "Milk T", true},
    {"en_US", "BUY MILK", "milk", true},
    {"en_US", "Buy milk", "milks", false},
    {"en_US", "", "a", false},
    {"en_US", "anything", "", true},
    // Accents are significant, in both directions.
    {"en_US", "Café au lait", "CAFÉ", true},
    {"en_US", "Café au lait", "cafe", false},
    {"en_US", "Cafe au lait", "café", false},
    {"fr_FR", "Crème brûlée", "BRÛLÉE", true},
    {"fr_FR", "Crème brûlée", "brulee", false},
    // Precomposed and decomposed spellings are the same text.
    {"en_US", "Cafe\xCC\x81 au lait", "CAFÉ", true},
    {"en_US", "Café au lait", "cafe\xCC\x81", true},
    // A base letter does not match inside a letter with a mark that has no precomposed form.
    {"en_US", "q\xCC\x83 text", "q", false},
    {"en_US", "q\xCC\x83 text q", "q", true},
    // German sharp s folds to ss.
    {"de_DE", "Straße", "STRASSE", true},
    {"de_DE", "STRASSE", "straße", true},
    {"de_DE", "Maßnahme", "MASS", true},
    {"de_DE", "Grüße", "GRÜSSE", true},
    {"de_DE", "Grüße", "grusse", false},
    // Turkish dotted and dotless i.
    {"tr_TR", "İstanbul", "istanbul", true},
    {"tr_TR", "ISPARTA", "ısparta", true},
    {"tr_TR", "ISPARTA", "isparta", false},
    {"en_US", "İstanbul", "İSTANBUL", true},
    {"en_US", "İstanbul", "istanbul", false}, // outside Turkish, İ is an i with a dot above
    {"en_US", "ISPARTA", "isparta", true},
    // Greek, final sigma included; the tonos is a diacritic.
    {"el_GR", "Οδός Αθηνάς", "ΟΔΌΣ", true},
    {"el_GR", "ΟΔΟΣ", "οδος", true},
    {"el_GR", "οδός", "ΟΔΟΣ", false},
    // Cyrillic; ё and е differ.
    {"ru_RU", "Купить молоко", "МОЛОКО", true},
    {"ru_RU", "Ёлка", "ЁЛ", true},
    {"ru_RU", "Ёлка", "ел", false},
    // CJK has no case: plain containment.
    {"ja_JP", "明日の会議のメモ", "会議", true},
    {"ja_JP", "明日の会議のメモ", "会談", false},
    {"zh_CN", "买牛奶", "牛奶", true},
    {"ko_KR", "한국어 메모", "한국", true},
    {"ko_KR", "한국어 메모", "하", false}, // a syllable is not found inside another
    // Invalid UTF-8 does not break anything.
    {"en_US", "bad \xFF bytes", "BYTES", true},
};

TEST(LocalizedSearch, ContainmentOverScriptsCaseAndAccents) {
    for (const auto& c : kCases) {
        const LocalizedSearch search{icu::Locale(c.locale)};
        EXPECT_EQ(LocalizedSearch::contains(search.key(c.text), search.key(c.query)), c.found)
            << c.locale << ": \"" << c.text << "\" / \"" << c.query << "\"";
    }
}

TEST(LocalizedSearch, NarrowingIsOnlyAllowedWhenEveryNarrowerHitIsABroaderHit) {
    const LocalizedSearch search{icu::Locale("en_US")};
    struct Case {
        const char* narrower;
        const char* broader;
        bool narrows;
    } cases[] = {
        {"mil", "mi", true},
        {"milk", "", true},
        {"milk", "milk", true},
        {"mi", "mil", false},
        {"amil", "mil", false},
        {"q\xCC\x83", "q", false}, // "q" misses "q̃", so its results cannot hold every "q̃"
        {"caf\xC3\xA9", "caf", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalizedSearch::narrows(search.key(c.narrower), search.key(c.broader)), c.narrows)
            << c.narrower << " / " << c.broader;
}

} // namespace
} // namespace jotwing
