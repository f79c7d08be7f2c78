/*
 * Copies the text byte by byte, adding two spaces after each line feed, a final one included.
 */
#include "stores/daily_log_entry.h"

namespace jotwing {

std::string dailyLogEntry(std::string_view text) {
    std::string entry = "\u2022 ";
    entry.reserve(entry.size() + text.size());
    for (const char c : text) {
        entry += c;
        if (c == '\n') entry += "  ";
    }
    return entry;
}

} // namespace jotwing
