#pragma once

#include <sys/types.h>

namespace jotwing::test {

// Ends a child this process started: SIGTERM, then SIGKILL if it has not gone within ten
// seconds, and reaps it either way.
void endChild(pid_t pid);

} // namespace jotwing::test
