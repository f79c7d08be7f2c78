#pragma once

#include <string>

namespace jotwing {

// A new random (version 4) UUID in text form: 36 characters, upper-case hexadecimal digits in
// five groups joined by hyphens. Callable from any thread.
std::string newUUIDString();

} // namespace jotwing
