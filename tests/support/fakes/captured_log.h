#pragma once

#include "base/log.h"

#include <mutex>
#include <string>
#include <vector>

namespace jotwing::test {

// Keeps every logged line for the test to read. Like the application's log, it leaves the user's
// texts out unless `showUserText` is set.
class CapturedLog final : public Log {
public:
    bool showUserText = false;
    bool showsUserText() const override { return showUserText; }

    void line(std::string_view text) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(text);
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(std::string_view text) const {
        std::lock_guard lock(mutex_);
        for (const auto& l : lines_)
            if (l == text) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

} // namespace jotwing::test
