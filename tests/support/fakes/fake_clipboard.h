#pragma once

#include "platform/clipboard.h"

#include <optional>
#include <string>

namespace jotwing::test {

// Holds the one string put on it; counts clears.
class FakeClipboard final : public Clipboard {
public:
    void clearContents() override {
        ++clears;
        contents.reset();
    }
    bool setString(std::string_view text) override {
        if (refuses) return false;
        contents = std::string(text);
        return true;
    }
    bool refuses = false; // setString leaves the clipboard as it is and answers false
    std::optional<std::string> contents;
    int clears = 0;
};

} // namespace jotwing::test
