#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace jotwing {

// The values an analytics property can hold.
using JsonScalar = std::variant<bool, std::int64_t, double, std::string>;
using JsonObject = std::map<std::string, JsonScalar, std::less<>>;

// Compact JSON output. Each call appends to `out` and returns false when the value cannot be
// written faithfully: a text (key or value) that is not valid UTF-8, or a number that is not
// finite. `out` is then incomplete and must be dropped.
bool appendJsonString(std::string& out, std::string_view text);
bool appendJsonScalar(std::string& out, const JsonScalar& value);
bool appendJsonObject(std::string& out, const JsonObject& object);

} // namespace jotwing
