#pragma once

#include "base/log.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace jotwing {
inline void PrintTo(LogLevel level, std::ostream* out) { *out << levelName(level); }
} // namespace jotwing

namespace jotwing::test {

// Keeps every logged line, with its level, for the test to read. Like the application's log, it
// leaves the user's texts out unless `showUserText` is set.
class CapturedLog final : public Log {
public:
    struct Entry {
        LogLevel level;
        std::string text;
        bool operator==(const Entry&) const = default;
        friend void PrintTo(const Entry& e, std::ostream* out) { *out << levelName(e.level) << ": " << e.text; }
    };

    bool showUserText = false;
    bool showsUserText() const override { return showUserText; }

    void write(LogLevel level, std::string_view text) override {
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{level, std::string(text)});
    }
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    // The texts of every line, whatever their level.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& e : entries_) texts.push_back(e.text);
        return texts;
    }
    // Whether a line's whole text is `text`, whatever its level.
    bool contains(std::string_view text) const {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.text == text) return true;
        return false;
    }
    // Whether a line of `level` says `words`: its text without the decoration in front (an emoji
    // and the space after it) contains them.
    bool has(LogLevel level, std::string_view words) const {
        std::lock_guard lock(mutex_);
        for (const auto& e : entries_)
            if (e.level == level && withoutDecoration(e.text).find(words) != std::string_view::npos) return true;
        return false;
    }
    bool hasError(std::string_view words) const { return has(LogLevel::error, words); }
    bool hasWarning(std::string_view words) const { return has(LogLevel::warning, words); }
    bool hasInfo(std::string_view words) const { return has(LogLevel::info, words); }
    bool hasDebug(std::string_view words) const { return has(LogLevel::debug, words); }
    // The level of the last line whose text contains `words`, or nothing.
    std::optional<LogLevel> levelOf(std::string_view words) const {
        std::lock_guard lock(mutex_);
        for (auto e = entries_.rbegin(); e != entries_.rend(); ++e)
            if (e->text.find(words) != std::string::npos) return e->level;
        return std::nullopt;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

    // A line's text without what decorates its start: anything before its first letter, digit or
    // quote (emoji, variation selectors, spaces). "❌ Could not" -> "Could not".
    static std::string_view withoutDecoration(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            const auto c = static_cast<unsigned char>(text[start]);
            if (c < 0x80 && c != ' ') break;
            ++start;
        }
        return text.substr(start);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

} // namespace jotwing::test
