#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jotwing {

// The user's key-value preferences store. Each write persists at once. A getter returns
// nothing when the key is absent or its stored value is not of the asked type.
// Main thread only.
class Preferences {
public:
    virtual ~Preferences() = default;

    virtual std::optional<bool> getBool(std::string_view key) const = 0;
    virtual std::optional<std::int64_t> getInt(std::string_view key) const = 0;
    virtual std::optional<std::string> getString(std::string_view key) const = 0;

    virtual void setBool(std::string_view key, bool value) = 0;
    virtual void setInt(std::string_view key, std::int64_t value) = 0;
    virtual void setString(std::string_view key, std::string_view value) = 0;
    virtual void remove(std::string_view key) = 0;
};

} // namespace jotwing
