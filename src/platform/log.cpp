/*
 * Writes each line under one mutex shared by all StdoutLog objects, so lines from different
 * threads do not mix.
 */
#include "platform/log.h"

#include <cstdio>
#include <mutex>

namespace jotwing {

void StdoutLog::line(std::string_view text) {
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace jotwing
