#pragma once

#include <chrono>
#include <string>

namespace jotwing {

// Wall-clock instants in milliseconds: the range (about ±292 million years) covers every date a
// parsed text can name, where nanosecond time points would overflow after about 250 years.
using Duration = std::chrono::milliseconds;
using Instant = std::chrono::time_point<std::chrono::system_clock, Duration>;

inline Duration seconds(double s) {
    return Duration(static_cast<Duration::rep>(s * 1000.0 + (s >= 0 ? 0.5 : -0.5)));
}

// A time limit for a log line: "10 s", or "250 ms" when it is no whole number of seconds.
inline std::string describeLimit(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

inline double toUDate(Instant t) { return static_cast<double>(t.time_since_epoch().count()); }
inline Instant fromUDate(double udate) { return Instant(Duration(static_cast<Duration::rep>(udate))); }

} // namespace jotwing
