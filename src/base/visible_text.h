#pragma once

#include <string>
#include <string_view>

namespace jotwing {

// A text as a terminal may show it: control characters written out as escapes instead of acting
// on the terminal (an escape sequence could retitle the window or clear the screen). ESC reads
// "\e", line feed "\n", carriage return "\r", the other C0 characters and DEL "\xHH", C1
// characters "\u00HH"; tabs stay. Ill-formed UTF-8 becomes U+FFFD. Line breaks are escaped too:
// give one line at a time.
std::string escapeForTerminal(std::string_view text);

// A text for a Markdown file: line feeds and tabs stay, a carriage return (alone or before a line
// feed) becomes a line feed, the other C0 characters and DEL become their visible symbols from the
// Control Pictures block ("␛" for ESC), C1 characters and ill-formed UTF-8 become U+FFFD.
std::string withVisibleControls(std::string_view text);

} // namespace jotwing
