/*
 * Plays a keyboard layout whose state the test sets: a keysym answers with itself unless `missing`
 * holds it.
 */
#pragma once

#include "backends/wayland/keyboard_layout.h"

#include <cstdint>
#include <optional>
#include <set>

namespace jotwing::test {

// A layout that carries every keysym but `missing`; counts the refreshes.
class FakeKeyboardLayout final : public KeyboardLayout {
public:
    void refresh() override { ++refreshes; }
    bool known() const override { return isKnown; }
    bool awaitLayout(std::chrono::milliseconds) override {
        ++waits;
        // No time passes here; the outcome replaces `isKnown`, so a layout unknown at first counts
        // as known from then on if `knownAfterWait` is true.
        isKnown = knownAfterWait;
        return isKnown;
    }
    std::optional<std::uint32_t> keysymFor(std::uint32_t keysym) const override {
        if (missing.contains(keysym)) return std::nullopt;
        return keysym;
    }
    std::set<std::uint32_t> missing;
    bool isKnown = true;
    bool knownAfterWait = true;
    int refreshes = 0;
    int waits = 0;
};

} // namespace jotwing::test
