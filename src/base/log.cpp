#include "base/log.h"

#include <cstdio>
#include <mutex>

namespace jotwing {

std::string loggedText(const Log& log, std::string_view text) {
    if (log.showsUserText()) return std::string(text);
    std::size_t characters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters; // lead bytes only
    return "(" + std::to_string(characters) + (characters == 1 ? " character)" : " characters)");
}

void StdoutLog::line(std::string_view text) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace jotwing
