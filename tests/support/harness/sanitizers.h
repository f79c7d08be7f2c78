#pragma once

namespace jotwing::test {

// Debian's Qt is not built with ThreadSanitizer, which then cannot see the locking inside Qt's
// event queue and reports every cross-thread post as a race. Tests that post to the Qt main
// queue from other threads skip themselves under it.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool underThreadSanitizer = true;
#else
inline constexpr bool underThreadSanitizer = false;
#endif

} // namespace jotwing::test
