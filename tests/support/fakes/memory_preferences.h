/*
 * Stores preferences in one map from key to a value that is a bool, a 64-bit integer or a string.
 * Each setter replaces what the key held, type included, and the typed getters share one template
 * that looks the key up and checks the type. Nothing reaches the disk, so the values last only as
 * long as the object.
 */
#pragma once

#include "platform/preferences.h"

#include <map>
#include <string>
#include <variant>

namespace jotwing::test {

// In-memory preferences that keep each value's type, so wrong-type reads can be tested.
class MemoryPreferences final : public Preferences {
public:
    using Value = std::variant<bool, std::int64_t, std::string>;

    std::optional<bool> getBool(std::string_view key) const override { return get<bool>(key); }
    std::optional<std::int64_t> getInt(std::string_view key) const override { return get<std::int64_t>(key); }
    std::optional<std::string> getString(std::string_view key) const override { return get<std::string>(key); }

    void setBool(std::string_view key, bool value) override { values_[std::string(key)] = value; }
    void setInt(std::string_view key, std::int64_t value) override { values_[std::string(key)] = value; }
    void setString(std::string_view key, std::string_view value) override { values_[std::string(key)] = std::string(value); }
    void remove(std::string_view key) override { values_.erase(std::string(key)); }

    bool has(std::string_view key) const { return values_.count(std::string(key)) != 0; }
    const std::map<std::string, Value, std::less<>>& all() const { return values_; }

private:
    template <typename T>
    std::optional<T> get(std::string_view key) const {
        auto it = values_.find(key);
        if (it == values_.end()) return std::nullopt;
        // No conversion: after setInt stores 1, getBool on that key gives nullopt, just as for an
        // absent key; has tells the two apart.
        if (auto p = std::get_if<T>(&it->second)) return *p;
        return std::nullopt;
    }
    std::map<std::string, Value, std::less<>> values_;
};

} // namespace jotwing::test
