#pragma once

#include <chrono>

namespace jotwing {

// Wall-clock instants in milliseconds: the range (about ±292 million years) covers every date a
// parsed text can name, where nanosecond time points would overflow after about 250 years.
using Duration = std::chrono::milliseconds;
using Instant = std::chrono::time_point<std::chrono::system_clock, Duration>;

inline Duration seconds(double s) {
    return Duration(static_cast<Duration::rep>(s * 1000.0 + (s >= 0 ? 0.5 : -0.5)));
}

inline double toUDate(Instant t) { return static_cast<double>(t.time_since_epoch().count()); }
inline Instant fromUDate(double udate) { return Instant(Duration(static_cast<Duration::rep>(udate))); }

} // namespace jotwing
