#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

namespace jotwing {

// UTF-8 to UTF-16; invalid sequences become U+FFFD.
icu::UnicodeString fromUtf8(std::string_view text);
std::string toUtf8(const icu::UnicodeString& text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);
// The byte offset of the first ill-formed sequence; the size when there is none.
std::size_t firstInvalidUtf8Byte(std::string_view text);

// The text split into its user-perceived characters (extended grapheme clusters), as UTF-8;
// invalid sequences become U+FFFD.
std::vector<std::string> graphemeClusters(std::string_view text);

// Empty, or only white space (Unicode White_Space; invalid sequences are not white space).
bool isBlank(std::string_view text);

} // namespace jotwing
