#pragma once

#include <string>
#include <string_view>

namespace jotwing {

// One capture as an entry of a daily log: "• " (U+2022 and a space) and the text, each further
// line of the text indented by two spaces so that it stays inside its entry. A line of the text
// that looks like an entry or a heading therefore never reads as one.
std::string dailyLogEntry(std::string_view text);

} // namespace jotwing
